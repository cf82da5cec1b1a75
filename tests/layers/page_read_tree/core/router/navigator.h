#pragma once

// The navigator keeps its own state: not named.
class NavigatorKey {
public:
    QWidget *currentContext() const;
};
