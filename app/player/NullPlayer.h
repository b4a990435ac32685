// A player that shows a blank area and plays nothing, for builds without the real player.
#pragma once

#include "app/player/MoviePlayer.h"

class QWidget;

class NullPlayer : public MoviePlayer {
public:
    explicit NullPlayer(QWidget* parent);
    void Movie(const std::string&) override {}
    void Play() override {}
    void Stop() override {}
    int32_t TotalFrames() override { return 0; }
    void GotoFrame(int32_t) override {}

private:
    QWidget* view_;
};
