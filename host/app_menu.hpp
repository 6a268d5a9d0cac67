#pragma once

#include "host/host_commands.hpp"

#include <functional>

class QMenuBar;

namespace tamble::host {

/// Fills the menu bar with the platform's standard application menu.
void buildStandardMenu(QMenuBar* menuBar);

/// Replaces the application menu's Quit item with our own: id "quit", "Quit tamble",
/// Ctrl/Cmd+Q, asking the application to exit through `requestExit`. False when the menu
/// could not be set up.
bool installQuit(QMenuBar* menuBar, std::function<void(int status)> requestExit);

/// The menu as data: submenus with their items' ids, texts, accelerators and states.
Json describeMenu(const QMenuBar* menuBar);

} // namespace tamble::host
