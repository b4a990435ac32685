// The place of the player in the window: its view, whatever kind it is, always fills it.
#pragma once

#include <QWidget>

class PlayerHost : public QWidget {
    Q_OBJECT
public:
    explicit PlayerHost(QWidget* parent) : QWidget(parent) {}

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitChildren();
};
