#pragma once

#include <QString>

/// The request a host sent with this launch, as a running instance of the application takes
/// it over: the host's editor name and the payload to open there. Immutable once made.
class HostIntegration {
public:
    HostIntegration(const QString &editorName, const QString &payload) :
        m_editorName(editorName), m_payload(payload) {}

    /// True: a host request waits to be served, here or by a running instance.
    bool hasHandOff() const { return true; }
    /// The host's editor name; it never holds "::", the separator of the hand-off message.
    QString hostEditorName() const { return m_editorName; }
    /// The images of the request as a compact JSON array of absolute paths.
    QString handOffPayload() const { return m_payload; }

private:
    QString m_editorName;
    QString m_payload;
};
