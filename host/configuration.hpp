#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace tamble::host {

/// The window the host opens.
struct WindowSettings {
    QString label;
    QString content;
    QString title;
    QSize innerSize;
    QSize minimumInnerSize;
};

/// The host's fixed configuration: identity, window, content policy and the page's
/// permissions.
struct HostConfiguration {
    QString productName;
    QString version;
    QString bundleId;
    WindowSettings window;
    QString contentPolicy;
    /// File-system operations the page may use; anything else is refused.
    QStringList fileOperations;
};

/// The configuration as this build fixes it.
HostConfiguration makeConfiguration();

/// Builds the configuration on a thread of its own with an 8 MiB stack; empty when that
/// thread could not run or failed.
std::optional<HostConfiguration> buildConfigurationOnThread();

} // namespace tamble::host
