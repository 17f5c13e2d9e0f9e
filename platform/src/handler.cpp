// BHandler: a named receiver of messages. The default handling ignores them.
#include "kit/handler.h"

#include "kit/message.h"

BHandler::BHandler(const char* name) : name_(name != nullptr ? name : "") {}

BHandler::~BHandler() = default;

void BHandler::MessageReceived(BMessage*) {}
