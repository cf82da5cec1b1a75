#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace mirrow::app {

class ConnectButton;
class ConnectRing;
class ConnectionPicture;

// What the connect button shows, taken from the home screen's state.
struct ConnectControlState {
    // "disconnected", "connecting", "connected" or "disconnecting".
    QString statusWord = QStringLiteral("disconnected");
    // The tunnel is up (shown to the user).
    bool tunneled = false;
    // All traffic goes through the tunnel; else only the split rules' traffic.
    bool global = true;
};

// The connect button with its ring and picture in the current skin's sizes and colours. The home screen
// gives it the state and listens to `tapped`.
class ConnectControl : public QWidget {
    Q_OBJECT
public:
    explicit ConnectControl(QWidget *parent = nullptr);

    void setState(const ConnectControlState &state);
    const ConnectControlState &state() const { return m_state; }
    // The connection picture: none while its path is pending, then the resolved path or none for the
    // fallback icon.
    void setPicturePending();
    void setPicturePath(const std::optional<QString> &assetPath);

    ConnectButton *button() const { return m_button; }
    ConnectRing *ring() const { return m_ring; }
    ConnectionPicture *picture() const { return m_picture; }

signals:
    void tapped();

private:
    void apply();

    ConnectControlState m_state;
    ConnectButton *m_button;
    ConnectRing *m_ring;
    ConnectionPicture *m_picture;
};

}  // namespace mirrow::app
