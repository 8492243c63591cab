/*
 * Catches web addresses by registering itself as the process-wide handler for their schemes.
 */
#include "fakeurlopener.h"

#include <QDesktopServices>

namespace {
constexpr const char *kSchemes[] = {"http", "https"};
}

FakeUrlOpener::FakeUrlOpener(QObject *parent) : QObject(parent) {
    // Qt finds the handler by name, so openUrl must stay a slot or invokable.
    for (const char *scheme : kSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
}

FakeUrlOpener::~FakeUrlOpener() {
    for (const char *scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void FakeUrlOpener::clear() {
    m_urls.clear();
    emit urlsChanged();
}

void FakeUrlOpener::openUrl(const QUrl &url) {
    m_urls.append(url.toString());
    emit urlsChanged();
}
