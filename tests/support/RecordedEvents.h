// Picking out the events of one kind from what a RecordingReport recorded.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// The events that start with one of the prefixes, in their order.
template <class Prefixes>
std::vector<std::string> EventsStartingWithAny(const std::vector<std::string>& events, const Prefixes& prefixes)
{
    std::vector<std::string> out;
    for (const std::string& strEvent : events) {
        for (const auto& prefix : prefixes) {
            if (strEvent.rfind(prefix, 0) == 0) {
                out.push_back(strEvent);
                break;
            }
        }
    }
    return out;
}

inline std::vector<std::string> EventsStartingWith(const std::vector<std::string>& events,
                                                   std::initializer_list<const char*> prefixes)
{
    return EventsStartingWithAny(events, prefixes);
}

inline std::vector<std::string> EventsStartingWith(const std::vector<std::string>& events,
                                                   const std::vector<std::string>& prefixes)
{
    return EventsStartingWithAny(events, prefixes);
}
