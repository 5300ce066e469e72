// Test helper: downloads the marking notifications of the drive on PORT into FILE and waits for
// the end. The crash test kills this process between writing the file and confirming.
// Exit status: 0 complete (state 11), 1 another final state, 2 usage, 3 not opened, 4 not started.
#include <chrono>
#include <thread>

#include "sorrel/sorrel.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    SessionInfo info{};
    McInfo mc{};
    if (FNM_Open_Session(argv[1], "notification_download_helper", &info, &mc) != SORREL_OK)
        return 3;
    if (FNM_Start_Downloading(argv[2]) != SORREL_OK) return 4;
    uint32_t progress = 0;
    int32_t state = SORREL_OK;
    while ((state = FNM_GetState(&progress)) == SORREL_OK)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    FNM_Close_Session();
    return state == SORREL_NO_MORE_DATA ? 0 : 1;
}
