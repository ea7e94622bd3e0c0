#pragma once
// The resources of a Windows executable: read from its resource section, and
// written back as a new resource section, with the headers, the sections
// after it, the image size and the checksum made to agree, so that the result
// is an ordinary PE file that signing tools accept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t RT_ICON_ID = 3;
constexpr uint32_t RT_GROUP_ICON_ID = 14;
constexpr uint32_t RT_VERSION_ID = 16;

// A resource type or name: a number, or (when text is not empty) a name.
struct ResourceKey {
  uint32_t id = 0;
  std::u16string text;
};

// One resource; data points into storage the caller keeps alive.
struct ResourceItem {
  ResourceKey type;
  ResourceKey name;
  uint32_t language = 0;
  uint32_t codePage = 0;
  const unsigned char* data = nullptr;
  size_t size = 0;
  // At most one resource is left where it lies: its data goes last in the
  // section and is written from there, never copied (the package).
  bool inPlace = false;
};

// An executable as the parts it is written in: head, then the in-place
// resource's data (or nothing), then tail.
struct PeParts {
  std::vector<unsigned char> head;
  const unsigned char* middle = nullptr;
  size_t middleSize = 0;
  std::vector<unsigned char> tail;
};

// Answers a key for a numeric id, or for a name (ASCII only, as resource types are).
ResourceKey ResourceId(uint32_t id);
ResourceKey ResourceName(const char* name);
// Answers true when both keys name the same type or resource.
bool IsSameResourceKey(const ResourceKey& a, const ResourceKey& b);
// Answers 0 with every resource of the executable image (data pointing into
// image), 1 with a reason when it is not a PE file whose resources can be read.
int ReadPeResources(const std::vector<unsigned char>& image, std::vector<ResourceItem>& items, std::string& error);
// Answers 0 with out holding image with its resource section made of items,
// the later sections moved behind it, timeStamp in the file header and a
// fresh checksum; 1 with a reason when the image's layout does not allow it
// (a section other than relocations after the resources, a signature,
// trailing data).
int WritePeResources(const std::vector<unsigned char>& image, const std::vector<ResourceItem>& items,
                     uint32_t timeStamp, PeParts& out, std::string& error);
