// The ball game: input polling, the camera keys and the rules, one step per frame.
#pragma once

#include <cstdint>

#include "scene/math.h"

struct GameState {
    float ballX;
    float ballY;
    int32_t jumpFrameCount;
    bool isJumping;
    bool wasHit;
    bool jumpLatched;
    float fade;
};

extern GameState g_gameState;

// Advances the game by one frame and yields the ball's draw position.
Vector3 UpdateGame();
