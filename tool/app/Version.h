// The program's version and names, as its version resource gives them on Windows.
#pragma once

inline constexpr unsigned KX905_VERSION_PARTS[4] = {1, 2, 5, 0};
inline constexpr const char KX905_FILE_VERSION[] = "1, 2, 5, 0";
inline constexpr const char KX905_PRODUCT_VERSION[] = "1, 2, 5, 0";
inline constexpr const char KX905_FILE_DESCRIPTION[] = "KX905 Flashdesk";
inline constexpr const char KX905_PRODUCT_NAME[] = "KX905 Flashdesk";
inline constexpr const char KX905_INTERNAL_NAME[] = "KX905";
inline constexpr const char KX905_ORIGINAL_FILENAME[] = "KX905";
