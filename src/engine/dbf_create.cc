#include "engine/dbf_create.h"

#include <algorithm>

#include "engine/coding.h"
#include "engine/dbf_header.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_clash.h"
#include "engine/file_name.h"
#include "textutil/ascii.h"

namespace payquill {
namespace {

// Normalises one field as the file will hold it. Returns false for an invalid definition
// (after recording code 220 for an empty name).
bool NormaliseField(const TFieldDesc& in, std::string_view fileName, DescriptorFields& out) {
  std::string_view name = in.name;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  name = name.substr(0, 10);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  if (name.empty()) {
    SetError(220, "Empty field name [CreateDbf(" + std::string(fileName) + ")]");
    return false;
  }
  out.name = AsciiUpper(name);
  out.type = AsciiUpper(in.type);
  out.decimals = 0;
  switch (out.type) {
    case 'C':
    case 'F':
    case 'N':
      if (in.length == 0) return false;
      out.length = in.length;
      if (out.type != 'C') out.decimals = in.decimals;
      // Decimals take part of the length: at least one place stays for the point.
      return out.type == 'C' || out.decimals == 0 || out.decimals < out.length;
    case 'D':
      out.length = 8;
      return true;
    case 'L':
      out.length = 1;
      return true;
    case 'M':
      out.length = 10;
      return true;
    default:
      return false;
  }
}

// Writes `image` to a new file beside `path` and renames it over `path`. Returns 0 or the
// code of the first failure (101 for a short write); on failure `path` is untouched.
// `createFailed` tells whether the failure was creating the file rather than writing it.
int ReplaceFileWith(const std::string& path, std::span<const std::uint8_t> image,
                    bool& createFailed) {
  platform::Env& env = TheEngine().env();
  createFailed = false;
  // A table some program holds open with a sharing mode must not be swapped under it.
  std::unique_ptr<platform::File> existing;
  if (env.FileExists(path)) {
    const int probe = env.OpenFile(path,
                                   {platform::Access::kReadWrite, platform::Share::kDenyAll,
                                    platform::Disposition::kOpenExisting},
                                   &existing);
    if (probe == 32) {
      createFailed = true;
      return probe;
    }
  }
  const std::string temp = path + "~new";
  std::unique_ptr<platform::File> file;
  int code = env.OpenFile(temp,
                          {platform::Access::kReadWrite, platform::Share::kCompat,
                           platform::Disposition::kCreateAlways},
                          &file);
  if (code != 0) {
    createFailed = true;
    return code;
  }
  const platform::IoResult w = file->WriteAt(0, image);
  code = w.error != 0 ? w.error : (w.count < image.size() ? 101 : 0);
  if (code == 0) code = file->Flush();
  const int closeCode = file->Close();
  if (code == 0) code = closeCode;
  if (code == 0) code = env.RenameFile(temp, path);
  if (code != 0) env.DeleteFile(temp);
  return code;
}

}  // namespace

std::vector<std::uint8_t> NewMemoFileImage(bool dBase4, std::string_view dataFileBaseName) {
  std::vector<std::uint8_t> image(512, 0);
  EncodeFixed32(std::span(image).first<4>(), 1);
  if (dBase4) {
    const std::size_t n = std::min<std::size_t>(dataFileBaseName.size(), 8);
    std::copy_n(dataFileBaseName.begin(), n, image.begin() + 8);
    image[18] = 0x02;
    image[19] = 0x01;
    EncodeFixed16(std::span(image).subspan<20, 2>(), 512);
  } else {
    image.push_back(kEndOfFileMarker);
  }
  return image;
}

namespace {

void CreateDbfNamed(TDbfHandle& handle, std::string_view fileName,
                    std::span<const TFieldDesc> fields, bool trimName) {
  Engine& engine = TheEngine();
  handle = TDbfHandle{};
  const std::size_t n = fields.size();
  std::vector<std::uint8_t> image(32 * n + 34, 0);
  std::uint32_t recordLength = 1;
  bool hasMemo = false;
  bool valid = n >= 1 && n <= 255;
  std::vector<std::string> names;
  for (std::size_t i = 0; valid && i < n; ++i) {
    DescriptorFields d;
    valid = NormaliseField(fields[i], fileName, d);
    if (!valid) break;
    // A second field of the same name could never be read or written by its name.
    names.push_back(d.name);
    valid = std::find(names.begin(), names.end() - 1, d.name) == names.end() - 1;
    if (!valid) break;
    recordLength += d.length;
    hasMemo = hasMemo || d.type == 'M';
    EncodeDbase3Descriptor(d, std::span(image).subspan(32 * (i + 1)).first<kDbfDescriptorSize>());
  }
  if (!valid) {
    SetError(211, "Invalid dBASE field definition [CreateDBF]");
    return;
  }
  const std::string path = WithDefaultExtension(trimName ? TrimBlanks(fileName) : fileName, "DBF");
  const platform::LocalDate today = engine.env().Today();
  DbfPrologue p;
  p.version = hasMemo ? engine.files.memoVersion : 0x03;
  p.year = today.year;
  p.month = today.month;
  p.day = today.day;
  p.recordCount = 0;
  p.headerLength = static_cast<std::uint16_t>(32 * n + 33);
  p.recordLength = static_cast<std::uint16_t>(recordLength);
  EncodeDbase3Prologue(p, std::span(image).first<kDbfHeaderSize>());
  // Readers that honour the language driver decode names like "Müller" without being told.
  image[kLanguageDriverOffset] = kCodePage437Driver;
  image[32 * n + 32] = kFieldTerminator;
  image[32 * n + 33] = kEndOfFileMarker;
  handle.fileName = path;
  // Neither new file may take the place of the other or of a file an open table uses.
  const std::string memoPath = MemoFileName(path);
  if (hasMemo && SameFileName(engine.env(), path, memoPath)) {
    SetError(214, path + " would be its own memo file " + memoPath + " [CreateDbf]");
    return;
  }
  for (const std::string* file : {&path, &memoPath}) {
    if (file == &memoPath && !hasMemo) break;
    if (const std::string used = OpenTableFileNamed(*file); !used.empty()) {
      SetError(214, *file + " is a file of the open table " + used + " [CreateDbf]");
      return;
    }
  }

  bool createFailed = false;
  if (const int code = ReplaceFileWith(path, image, createFailed); code != 0) {
    SetError(static_cast<std::uint16_t>(code), "Error writing " + path + ". [CreateDbf]");
    return;
  }
  if (!hasMemo) return;
  const std::vector<std::uint8_t> memo =
      NewMemoFileImage(engine.files.memoVersion == 0x8B, BaseNamePart(path));
  if (const int code = ReplaceFileWith(memoPath, memo, createFailed); code != 0) {
    SetError(static_cast<std::uint16_t>(code),
             createFailed ? "Cannot create memo file " + memoPath + " [CreateDbf]"
                          : memoPath + " [CreateDbf]");
  }
}

}  // namespace

void CreateDbf(TDbfHandle& handle, std::string_view fileName, std::span<const TFieldDesc> fields) {
  CreateDbfNamed(handle, fileName, fields, true);
}

void CreateDbfFile(TDbfHandle& handle, std::string_view fileName,
                   std::span<const TFieldDesc> fields) {
  CreateDbfNamed(handle, fileName, fields, false);
}

}  // namespace payquill
