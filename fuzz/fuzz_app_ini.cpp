// The metadata ini file from hostile bytes: parse, look up, save and parse again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/Ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > GIni::kMaxFileSize) return 0;
  GIni ini;
  ini.ParseBuffer(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char16_t* key : {u"DIRECTION", u"TITLE", u"COMMENT"}) (void)ini.GetValue(key);
  ini.SetValue(u"TITLE", u"x");
  // Save adds no quotes, so a saved file need not read back the same (a key that
  // looks like "[x]..." becomes a header); it must only read back without harm.
  GIni again;
  again.ParseBuffer(ini.Serialize());
  (void)again.GetValue(u"TITLE");
  return 0;
}
