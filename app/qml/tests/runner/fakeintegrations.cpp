/*
 * Plays the host in QML tests by logging calls instead of doing the work. Host calls pass through
 * record, which appends to one list and signals the change; restoredControls and imageSize also
 * answer from properties the test has set. Clearing the list lets a test look only at the calls
 * that follow.
 */
#include "fakeintegrations.h"

#include "hostsettingsstore.h"

void FakeIntegrations::record(const QString &name, const QVariantList &args) {
    m_calls.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("args"), args}});
    emit callsChanged();
}

void FakeIntegrations::start() {
    record(QStringLiteral("start"), {});
}

void FakeIntegrations::receiveDrops(QObject *window) {
    // QVariant takes a QObject pointer only through fromValue; the log does not own the window.
    record(QStringLiteral("receiveDrops"), {QVariant::fromValue(window)});
}

void FakeIntegrations::loadImage(const QString &path, bool exportingDng) {
    record(QStringLiteral("loadImage"), {path, exportingDng});
}

void FakeIntegrations::saveImage(const QVariant &image, const QString &inputPath, const QString &outputPath,
                                 const QVariantMap &imageData, const QVariantMap &oiioAttributes) {
    record(QStringLiteral("saveImage"), {image, inputPath, outputPath, imageData, oiioAttributes});
}

QVariantMap FakeIntegrations::restoredControls(const QString &id, const QVariantMap &controls) {
    record(QStringLiteral("restoredControls"), {id, controls});
    // A host that cannot resize passes hostImageSize as the fixed size, otherwise none is passed.
    // The optional is spelled out to give both branches one type.
    const std::optional<QSize> fixedSize =
        m_resizingSupported ? std::nullopt : std::optional<QSize>(m_hostImageSize);
    return HostSettingsStore::restoredControls(m_storedSettings, controls, fixedSize);
}

void FakeIntegrations::handBackUnchanged(const QString &id) {
    record(QStringLiteral("handBackUnchanged"), {id});
}

void FakeIntegrations::saveSettings(const QString &id, const QVariantMap &controls) {
    record(QStringLiteral("saveSettings"), {id, controls});
}

QSize FakeIntegrations::imageSize(const QString &id) {
    record(QStringLiteral("imageSize"), {id});
    return m_hostImageSize;
}

void FakeIntegrations::clearCalls() {
    m_calls.clear();
    emit callsChanged();
}

void FakeIntegrations::mergeInstance(const QString &payload) {
    record(QStringLiteral("mergeInstance"), {payload});
}
