// The mutation tool's fixture: read, never compiled. a < b in a comment stays as it is.
#include <vector>
#define KELVO_TWICE(x) ((x) + (x) < 4 && \
                        true)

namespace {

struct Row {
    int id;
    float weight;
};

const Row kRows[] = {
    {1, 0.5f},
    {2, 0.1f},
};

}  // namespace

bool Less(int a, double b) {
    return a < b;
}

float Scale(float x) {
    const char* text = "a < b && c + d";
    std::vector<std::vector<int>> nested = std::min<int>(1, 2);
    return static_cast<float>(static_cast<double>(x) * 0.1) - 1.0f;
}

void Step(int& total, bool flag) {
    if (!flag || total >= 0x10) {
        total += 2;
        Report(total);
    }
    while (Ready() && Steady()) {
        Wait();
    }
    for (int i = 0; i != 4; ++i) {
        total = total * i / 3;
    }
    if (!Ready()) {
        return;
    }
}

void Reset(Point& point) {
    point.x = 0;
    point.y = 1;
    point.x = point.y;
}
