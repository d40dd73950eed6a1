#pragma once
// Event types. An event is a callback bound to an object; the object that raises it passes itself
// first as Sender. An unassigned event is an empty function and is not called.
//
// Other units declare their own event types the same way, named ...Event, sender first and
// results passed back through references:
//     using TMyCloseEvent = std::function<void(TObject* Sender, bool& CanClose)>;
// A handler is usually a member function bound with a lambda:
//     Button->OnClick = [this](TObject* Sender) { ButtonClick(Sender); };

#include <functional>

class TObject;

/// The plain event: something happened to Sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;
