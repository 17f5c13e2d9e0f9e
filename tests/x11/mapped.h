// The one way an X11 test puts up a client window: made by our client,
// given its properties before it is mapped (so that a window manager sees
// them when it manages the window), mapped, and listed on the root.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "x_session.h"

namespace trelin_test {

// Window NAME of `client`, with `commands` (the client's command lines)
// carried out before it is mapped; waits until the window manager lists it.
// `place` ("X Y") puts it elsewhere than the client's usual place.
inline xcb_window_t Mapped(PropClient& client, const std::string& name,
                           const std::vector<std::string>& commands = {}, const std::string& place = "") {
    const xcb_window_t w = client.NewWindow(place.empty() ? name : name + " " + place);
    EXPECT_NE(w, 0u);
    for (const std::string& command : commands)
        EXPECT_TRUE(client.Send(command)) << command;
    EXPECT_TRUE(client.Send("map " + name));
    EXPECT_TRUE(client.Session().WaitFor([&] {
        auto list = client.Session().ClientList();
        return std::count(list.begin(), list.end(), w) > 0;
    })) << name
        << " was not managed";
    return w;
}

}  // namespace trelin_test
