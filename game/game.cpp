#include "game/game.h"

GameState g_gameState = {0.0f, 0.0f, 0, false, false, false, 1.0f};

// Game coordinates run from 0 to 15 along the course; the world is shifted by -7 in x.
constexpr float kWorldShiftX = 7.0f;

Vector3 UpdateGame() {
    return Vector3{g_gameState.ballX - kWorldShiftX, g_gameState.ballY, 0.0f};
}
