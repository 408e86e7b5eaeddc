// The header of a dBase III table written byte by byte for the index
// benchmarks: the fields given, `rows` records, the header's terminator.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace bench {

struct DbfField {
  const char *name;
  char type;
  int length;
  int decimals;
};

// The header bytes; `recordLength` gets the record's length (the deletion
// flag and every field).
inline std::string dbfHeader(std::uint32_t rows,
                             std::initializer_list<DbfField> fields,
                             int &recordLength) {
  const int headLen = 32 + 32 * static_cast<int>(fields.size()) + 1;
  std::string h(static_cast<std::size_t>(headLen), '\0');
  h[0] = 0x03; // dBase III, no memo
  h[1] = 124;  // last update 2024-01-01
  h[2] = 1;
  h[3] = 1;
  for (int i = 0; i < 4; ++i)
    h[4 + i] = static_cast<char>((rows >> (8 * i)) & 0xFF);
  h[8] = static_cast<char>(headLen & 0xFF);
  h[9] = static_cast<char>(headLen >> 8);
  recordLength = 1;
  int at = 32;
  for (const DbfField &f : fields) {
    std::memcpy(&h[at], f.name, std::strlen(f.name));
    h[at + 11] = f.type;
    h[at + 16] = static_cast<char>(f.length);
    h[at + 17] = static_cast<char>(f.decimals);
    recordLength += f.length;
    at += 32;
  }
  h[10] = static_cast<char>(recordLength & 0xFF);
  h[11] = static_cast<char>(recordLength >> 8);
  h[at] = 0x0D;
  return h;
}

} // namespace bench
