#pragma once
// Byte layout of a setup package: the 42-byte header, the entry headers
// (local header and directory record, identical), read little-endian.
#include <cstdint>

#include "system/byte_order.h"

constexpr char PACKAGE_MAGIC[] = "_RynSetup!";
constexpr uint32_t PACKAGE_MAGIC_SIZE = 10;
constexpr uint32_t PACKAGE_HEADER_SIZE = 42;
constexpr uint32_t PACKAGE_MAX_VERSION = 1;
constexpr uint32_t PACKAGE_CRC_START = 22;  // packageCrc covers from here to totalLength

// Package header offsets.
constexpr uint32_t PH_VERSION = 10;
constexpr uint32_t PH_RESERVED = 12;
constexpr uint32_t PH_TOTAL_LENGTH = 14;
constexpr uint32_t PH_PACKAGE_CRC = 18;
constexpr uint32_t PH_ENTRY_COUNT = 22;
constexpr uint32_t PH_DIRECTORY_OFFSET = 26;
constexpr uint32_t PH_DIRECTORY_SIZE = 30;

// Entry header offsets.
constexpr uint32_t ENTRY_FIXED_SIZE = 40;
constexpr uint32_t EH_LOCAL_OFFSET = 0;
constexpr uint32_t EH_HEADER_SIZE = 4;
constexpr uint32_t EH_GROUP = 8;
constexpr uint32_t EH_CRC = 12;
constexpr uint32_t EH_STORED_SIZE = 16;
constexpr uint32_t EH_UNCOMPRESSED_SIZE = 20;
constexpr uint32_t EH_TIME_LOW = 24;
constexpr uint32_t EH_TIME_HIGH = 28;
constexpr uint32_t EH_METHOD = 36;
constexpr uint32_t EH_NAME_LENGTH = 38;
constexpr uint32_t EH_NAME = 40;

constexpr int METHOD_STORED = 0;
constexpr int METHOD_DEFLATE = 1;
constexpr uint32_t GROUP_LIMIT = 0x80000000u;  // groups are below this; -1 means any group
