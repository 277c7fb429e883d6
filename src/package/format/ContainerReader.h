// Reading a container: the trailer at its end, the header block it locates,
// and the data of one file from its chunks. Every offset, size and count is
// checked against the buffer or container it points into.
#pragma once

#include <functional>

#include "base/ByteSource.h"
#include "package/format/ChunkBlocks.h"
#include "package/format/HeaderBlock.h"
#include "package/format/PackageTrailer.h"

namespace anz {

// The last 96 bytes of the container. Throws FormatError when it is smaller.
PackageTrailer ReadTrailer(const ByteSource& container);

// Reads the compressed header block the trailer locates and inflates it.
// Throws FormatError when it lies outside the container, InflateError when
// it does not inflate (or inflates past kMaxInflatedHeaderBlock).
Bytes InflateHeaderBlock(const ByteSource& container, const PackageTrailer& trailer);

struct ContainerContent {
  PackageTrailer Trailer;
  // False when the marker is zero: then nothing but the trailer was read
  // and `Header` is empty.
  bool HasPackage = false;
  HeaderContent Header;
};

ContainerContent ReadContainer(const ByteSource& container);

// Where the chunks of an entry live: the container itself, or, in the media
// form, the volume file the entry names.
using ChunkSourceOf = std::function<const ByteSource&(const ChunkEntry& entry)>;

// Decodes, in table order, every chunk whose FileIndex is `index`, handing
// each decoded block to `onDecoded`. A file without chunks gives nothing.
void DecodeFileChunks(const std::vector<ChunkEntry>& chunks, std::uint32_t index,
                      std::uint8_t mode, const ChunkSourceOf& sourceOf,
                      const UnpackBlock& unpack,
                      const std::function<void(const Bytes& decoded)>& onDecoded);

}  // namespace anz
