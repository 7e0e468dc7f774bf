// What the recording reports of the run tests share: picking out the events of one kind.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// The events that start with one of the prefixes, in their order.
inline std::vector<std::string> EventsStartingWith(const std::vector<std::string>& events,
                                                   std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> out;
    for (const std::string& strEvent : events) {
        for (const char* pszPrefix : prefixes) {
            if (strEvent.rfind(pszPrefix, 0) == 0) {
                out.push_back(strEvent);
                break;
            }
        }
    }
    return out;
}
