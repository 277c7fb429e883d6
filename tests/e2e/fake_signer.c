/* A stand-in for a signing service's tool, for setup-build.exe's
 * --sign-command under Wine: records the path it is given, then "signs" the
 * file in place by appending the certificate table of a program signed
 * beforehand (the signer it names is real; the hash it holds is another
 * file's, so it does not verify: only the process, the quoting and the
 * order are tried here).
 *   anz_fake_signer LOG REFERENCE FILE [fail]
 * With "fail" it prints a message and ends with code 7. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static unsigned char* slurp(const wchar_t* path, long* size) {
  FILE* f = _wfopen(path, L"rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* data = malloc((size_t)*size + 16);
  if (data && fread(data, 1, (size_t)*size, f) != (size_t)*size) {
    free(data);
    data = NULL;
  }
  fclose(f);
  return data;
}

static unsigned get32(const unsigned char* b, long at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (unsigned)b[at + 3] << 24;
}
static void put32(unsigned char* b, long at, unsigned v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (8 * i));
}

/* The file offset of data directory 4 (the certificate table). */
static long security_entry(const unsigned char* b, long size) {
  if (size < 0x40 || b[0] != 'M' || b[1] != 'Z') return -1;
  long pe = (long)get32(b, 0x3C);
  if (pe + 24 + 2 > size) return -1;
  unsigned magic = b[pe + 24] | b[pe + 25] << 8;
  long entry = pe + 24 + (magic == 0x20B ? 112 : 96) + 4 * 8;
  return entry + 8 <= size ? entry : -1;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  FILE* log = _wfopen(argv[1], L"ab");
  if (!log) return 3;
  char path[4 * MAX_PATH];
  if (!WideCharToMultiByte(CP_UTF8, 0, argv[3], -1, path, sizeof path, NULL, NULL)) return 3;
  fprintf(log, "%s\n", path);
  fclose(log);
  if (argc > 4 && wcscmp(argv[4], L"fail") == 0) {
    fprintf(stderr, "the service refused to sign %s\n", path);
    return 7;
  }
  long refSize = 0, size = 0;
  unsigned char* ref = slurp(argv[2], &refSize);
  unsigned char* file = slurp(argv[3], &size);
  long refEntry = ref ? security_entry(ref, refSize) : -1, entry = file ? security_entry(file, size) : -1;
  if (refEntry < 0 || entry < 0) return 4;
  unsigned tableAt = get32(ref, refEntry), tableSize = get32(ref, refEntry + 4);
  if (tableSize == 0 || (long)tableAt + (long)tableSize > refSize || get32(file, entry + 4) != 0) return 5;
  long padded = (size + 7) / 8 * 8;
  unsigned char* out = calloc(1, (size_t)padded + tableSize);
  if (!out) return 6;
  memcpy(out, file, (size_t)size);
  memcpy(out + padded, ref + tableAt, tableSize);
  put32(out, entry, (unsigned)padded);
  put32(out, entry + 4, tableSize);
  FILE* f = _wfopen(argv[3], L"wb");
  if (!f || fwrite(out, 1, (size_t)padded + tableSize, f) != (size_t)padded + tableSize || fclose(f) != 0) return 6;
  return 0;
}
