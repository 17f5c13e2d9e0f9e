// Everything the program uses of the kit.
#pragma once

#include "kit/application.h"
#include "kit/bitmap.h"
#include "kit/boot_path.h"
#include "kit/handler.h"
#include "kit/looper.h"
#include "kit/message.h"
#include "kit/messenger.h"
#include "kit/node_info.h"
#include "kit/roster.h"
#include "kit/types.h"
#include "kit/view.h"
#include "kit/window.h"
