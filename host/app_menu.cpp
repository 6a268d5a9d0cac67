/*
 * Builds the application menu, swaps its Quit item for one that exits through a callback, and
 * reports the menu as JSON. buildStandardMenu comes first: it marks its items with a property, and
 * installQuit looks for that mark in the first menu of the bar. The Quit item it builds has a
 * shortcut but no handler, so choosing it reaches the callback only after installQuit has replaced
 * it.
 */
#include "host/app_menu.hpp"

#include "core/base/version.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace tamble::host {

namespace {

// Marks items the platform's standard menu provides, as opposed to ones we add.
constexpr const char* kPlatformItem = "tamblePlatformItem";

// The mark is a dynamic property, so it travels with the action and installQuit can read it back
// without keeping a list of items.
QAction* platformItem(QMenu* menu, const QString& text, const QString& id) {
    QAction* action = menu->addAction(text);
    action->setObjectName(id);
    action->setProperty(kPlatformItem, true);
    return action;
}

} // namespace

void buildStandardMenu(QMenuBar* menuBar) {
    const QString product = QString::fromUtf8(base::kProductName);
    QMenu* app = menuBar->addMenu(product);
    QAction* about = platformItem(app, QStringLiteral("About ") + product, QStringLiteral("about"));
    // The menu bar is the connection's context, so the handler is dropped when the bar is
    // destroyed and never uses a dead pointer.
    QObject::connect(about, &QAction::triggered, menuBar, [menuBar, product] {
        QMessageBox::about(menuBar->window(), QStringLiteral("About ") + product,
                           product + u' ' + QString::fromUtf8(base::kVersion));
    });
    app->addSeparator();
    QAction* quit = platformItem(app, QStringLiteral("Quit"), QStringLiteral("platform-quit"));
    quit->setShortcut(QKeySequence::Quit);
}

// Answers false for a null menu bar. A second call replaces the item the first one added: that
// item carries no mark, so the search finds nothing and the fallback takes the last entry.
bool installQuit(QMenuBar* menuBar, std::function<void(int status)> requestExit) {
    if (menuBar == nullptr) {
        return false;
    }
    const QList<QAction*> topLevel = menuBar->actions();
    QMenu* submenu = topLevel.isEmpty() ? nullptr : topLevel.first()->menu();
    if (submenu != nullptr) {
        QAction* picked = nullptr;
        const QList<QAction*> items = submenu->actions();
        for (QAction* item : items) {
            if (item->isSeparator() || !item->property(kPlatformItem).toBool()) {
                continue;
            }
            if (item->text().startsWith(QStringLiteral("Quit"))) {
                picked = item;
                break;
            }
        }
        // With no marked Quit item, the last entry is taken to be the one to replace.
        if (picked == nullptr && !items.isEmpty()) {
            picked = items.last();
        }
        if (picked != nullptr) {
            // Removing an action from a menu does not delete it, so it is deleted separately, once
            // control returns to the event loop.
            submenu->removeAction(picked);
            picked->deleteLater();
        }
        QAction* quit = submenu->addAction(QStringLiteral("Quit ") + QString::fromUtf8(base::kProductName));
        quit->setObjectName(QStringLiteral("quit"));
        quit->setEnabled(true);
        quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
        // The shortcut works from whichever of the application's windows is active, not just the
        // one holding the menu.
        quit->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(quit, &QAction::triggered, menuBar, [requestExit] { requestExit(0); });
    }
    return true;
}

Json describeMenu(const QMenuBar* menuBar) {
    Json menus = Json::array();
    const QList<QAction*> topLevel = menuBar->actions();
    for (const QAction* top : topLevel) {
        Json items = Json::array();
        if (const QMenu* submenu = top->menu()) {
            const QList<QAction*> entries = submenu->actions();
            for (const QAction* item : entries) {
                if (item->isSeparator()) {
                    items.push_back(Json{{"separator", true}});
                    continue;
                }
                // The portable form keeps accelerators the same in every language, such as
                // "Ctrl+Q".
                items.push_back(
                    Json{{"id", item->objectName().toStdString()},
                         {"text", item->text().toStdString()},
                         {"accelerator", item->shortcut().toString(QKeySequence::PortableText).toStdString()},
                         {"enabled", item->isEnabled()}});
            }
        }
        menus.push_back(Json{{"text", top->text().toStdString()}, {"items", items}});
    }
    return menus;
}

} // namespace tamble::host
