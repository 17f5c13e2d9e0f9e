// trelin-sim: the whole program, through its real main, on the sim desktop,
// scripted from standard input on a thread of its own, one command a line:
//   team PATH          a new team running PATH; its id goes to standard error
//   window TEAM TITLE  a new front-most window of TEAM (an id, or "last")
//   activate TEAM      makes TEAM the active application
//   pulse              the clock moves one pulse period
//   enter X Y | move X Y | leave | click X Y    the pointer, on the window
//   expose | idle | png PATH | close
// After each command the driver waits until every loop is idle, so the
// program's trace lines come in the script's order. End of input closes the
// window. Standard output carries only the program's own lines; the driver
// writes to standard error.
#include <atomic>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "globals.h"
#include "kit/application.h"
#include "kit_testing.h"
#include "sim_desktop.h"

int TrelinMain(int argc, char** argv);  // the program's main, renamed

namespace {

using platform::sim::Sim;

std::atomic<bool> driverDone{false};

// The program's window, once it is on the desktop.
bool WaitForWindow(platform::SurfaceId* surface) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Sim().SurfaceIds().empty()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    *surface = Sim().SurfaceIds().front();
    // The window shows before its constructor subscribes to activations; a
    // no-op for the application's loop, yet to start, holds the wait until
    // construction is over. The application exists once the window does.
    platform::testing::PostNothing(*be_app);
    return Sim().WaitUntilIdle(30.0);
}

class Driver {
public:
    explicit Driver(platform::SurfaceId surface) : surface_(surface) {}

    // False once the window has been asked to close.
    bool Run(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        if (!(in >> command) || command[0] == '#')
            return true;
        bool open = true;
        if (command == "team") {
            std::string path;
            std::getline(in >> std::ws, path);
            lastTeam_ = Sim().AddTeam(path);
            std::cerr << lastTeam_ << std::endl;
        } else if (command == "window") {
            int32_t team = 0;
            std::string title;
            if (Team(in, &team)) {
                std::getline(in >> std::ws, title);
                std::cerr << Sim().AddWindow(team, title) << std::endl;
            }
        } else if (command == "activate") {
            int32_t team = 0;
            if (Team(in, &team))
                Sim().Activate(team);
        } else if (command == "pulse") {
            Sim().AdvanceClock(global::g_PulseRate);
        } else if (command == "enter" || command == "move" || command == "click") {
            float x = 0, y = 0;
            if (!(in >> x >> y)) {
                Complain(line);
            } else if (command == "enter") {
                Sim().PointerEnter(surface_, x, y);
            } else if (command == "move") {
                Sim().PointerMove(surface_, x, y);
            } else {
                Sim().Click(surface_, x, y);
            }
        } else if (command == "leave") {
            Sim().PointerLeave(surface_);
        } else if (command == "expose") {
            Sim().Expose(surface_);
        } else if (command == "png") {
            std::string path;
            std::getline(in >> std::ws, path);
            if (!Sim().WritePng(surface_, path))
                std::cerr << "trelin-sim: could not write " << path << std::endl;
        } else if (command == "close") {
            Sim().RequestClose(surface_);
            open = false;
        } else if (command != "idle") {
            Complain(line);
        }
        if (open && !Sim().WaitUntilIdle(30.0))
            std::cerr << "trelin-sim: the program did not come to rest" << std::endl;
        return open;
    }

private:
    bool Team(std::istringstream& in, int32_t* team) {
        std::string word;
        in >> word;
        if (word == "last") {
            *team = lastTeam_;
            return true;
        }
        try {
            *team = std::stoi(word);
            return true;
        } catch (const std::exception&) {
            Complain(word);
            return false;
        }
    }
    static void Complain(const std::string& what) {
        std::cerr << "trelin-sim: cannot read: " << what << std::endl;
    }

    platform::SurfaceId surface_;
    int32_t lastTeam_ = 0;
};

void DriveFromStandardInput() {
    platform::SurfaceId surface = 0;
    if (!WaitForWindow(&surface)) {
        std::cerr << "trelin-sim: the program never showed its window" << std::endl;
    } else {
        Driver driver(surface);
        std::string line;
        bool open = true;
        while (open && std::getline(std::cin, line))
            open = driver.Run(line);
        if (open)
            Sim().RequestClose(surface);
    }
    driverDone = true;
}

}  // namespace

int main(int argc, char** argv) {
    std::thread driver(DriveFromStandardInput);
    int status = TrelinMain(argc, argv);
    // A driver still reading has seen no "close": the window went another
    // way; it is left blocked on its input.
    if (driverDone)
        driver.join();
    else
        driver.detach();
    return status;
}
