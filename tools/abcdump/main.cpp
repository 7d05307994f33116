// vorlane-abcdump: prints an Alembic archive (Ogawa) as text.
//   vorlane-abcdump [--no-header] [--no-digests] FILE
// Exit status 0 when the file was read, 1 when it was refused (the reason
// on stderr), 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "AbcArchiveReader.h"

int main(int argc, char** argv) {
  abcdump::ReadOptions read;
  abcdump::DumpOptions dump;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-header") == 0)
      dump.header = false;
    else if (std::strcmp(argv[i], "--no-digests") == 0)
      read.verifyDigests = false;
    else if (!path && argv[i][0] != '-')
      path = argv[i];
    else
      path = nullptr, i = argc;
  }
  if (!path) {
    std::fprintf(stderr, "usage: vorlane-abcdump [--no-header] [--no-digests] FILE\n");
    return 2;
  }
  abcdump::ArchiveData archive;
  std::string error;
  if (!abcdump::ReadArchiveFile(path, read, archive, error)) {
    std::fprintf(stderr, "vorlane-abcdump: %s: %s\n", path, error.c_str());
    return 1;
  }
  const std::string text = abcdump::DumpArchive(archive, dump);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
