#include "inspect/Signature.h"

#include <algorithm>
#include <vector>

#include "common/Utf8Text.h"
#include "package/format/ContainerEnd.h"

namespace anz::tools {
namespace {

// A span of DER bytes.
struct Der {
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
  bool operator==(const Der& other) const {
    return Size == other.Size && std::equal(Data, Data + Size, other.Data);
  }
};

struct Element {
  std::uint8_t Tag = 0;
  Der Content;
  Der Whole;  // tag and length included
};

constexpr std::uint8_t kSequence = 0x30, kSet = 0x31, kInteger = 0x02, kOid = 0x06, kContext0 = 0xA0,
                       kContext1 = 0xA1;

[[noreturn]] void Damaged(const std::string& what) { throw FormatError("signature: " + what); }

// Reads the elements of a span one after the other.
class DerReader {
 public:
  explicit DerReader(Der span) : rest_(span) {}
  bool Done() const { return rest_.Size == 0; }
  std::uint8_t PeekTag() const { return Done() ? 0 : rest_.Data[0]; }

  Element Next() {
    if (rest_.Size < 2) Damaged("an element is cut short");
    const std::uint8_t tag = rest_.Data[0];
    if ((tag & 0x1F) == 0x1F) Damaged("a multi-byte tag");
    std::size_t at = 2, length = rest_.Data[1];
    if (length & 0x80) {
      const std::size_t bytes = length & 0x7F;
      if (bytes == 0 || bytes > 4) Damaged("a length that is not definite or too long");
      if (rest_.Size < 2 + bytes) Damaged("a length is cut short");
      length = 0;
      for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | rest_.Data[2 + i];
      at += bytes;
    }
    if (length > rest_.Size - at) Damaged("an element reaches past what encloses it");
    Element e{tag, {rest_.Data + at, length}, {rest_.Data, at + length}};
    rest_ = {rest_.Data + at + length, rest_.Size - at - length};
    return e;
  }

  Element Next(std::uint8_t tag, const char* what) {
    Element e = Next();
    if (e.Tag != tag) Damaged(std::string("expected ") + what);
    return e;
  }

 private:
  Der rest_;
};

std::string OidText(Der oid) {
  if (oid.Size == 0) Damaged("an empty object identifier");
  std::string text;
  std::uint64_t value = 0;
  bool first = true;
  for (std::size_t i = 0; i < oid.Size; ++i) {
    if (value > (std::uint64_t(1) << 56)) Damaged("an object identifier part too large");
    value = value << 7 | (oid.Data[i] & 0x7F);
    if (oid.Data[i] & 0x80) continue;
    if (first) {
      const std::uint64_t top = value < 80 ? value / 40 : 2;
      text = std::to_string(top) + "." + std::to_string(value - 40 * top);
      first = false;
    } else {
      text += "." + std::to_string(value);
    }
    value = 0;
  }
  return text;
}

const char* AttributeName(const std::string& oid) {
  static const struct { const char* oid; const char* name; } names[] = {
      {"2.5.4.3", "CN"},  {"2.5.4.6", "C"},   {"2.5.4.7", "L"},       {"2.5.4.8", "ST"},
      {"2.5.4.10", "O"},  {"2.5.4.11", "OU"}, {"2.5.4.5", "serialNumber"},
      {"1.2.840.113549.1.9.1", "emailAddress"}};
  for (const auto& n : names)
    if (oid == n.oid) return n.name;
  return nullptr;
}

// Nothing that steers a terminal.
void AppendPrintable(std::string& out, std::uint32_t c) {
  if (IsControl(c) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = '?';
  AppendUtf8(out, c);
}

// A directory string as UTF-8: BMPString is UTF-16 big-endian, a
// UniversalString UTF-32 big-endian; UTF-8 text is kept, its control
// characters replaced; the other types are taken as Latin-1.
std::string StringValue(const Element& value) {
  std::string out;
  const Der& d = value.Content;
  if (value.Tag == 0x1E || value.Tag == 0x1C) {
    const std::size_t unit = value.Tag == 0x1E ? 2 : 4;
    for (std::size_t i = 0; i + unit <= d.Size; i += unit) {
      std::uint32_t c = 0;
      for (std::size_t k = 0; k < unit; ++k) c = c << 8 | d.Data[i + k];
      AppendPrintable(out, c);
    }
  } else if (value.Tag == 0x0C) {
    out = Printable(std::string_view(reinterpret_cast<const char*>(d.Data), d.Size));
  } else {
    for (std::size_t i = 0; i < d.Size; ++i) AppendPrintable(out, d.Data[i]);
  }
  return out;
}

std::string NameText(Der name) {
  std::string text;
  DerReader rdns(name);
  while (!rdns.Done()) {
    DerReader attributes(rdns.Next(kSet, "a relative distinguished name").Content);
    while (!attributes.Done()) {
      DerReader pair(attributes.Next(kSequence, "an attribute").Content);
      const std::string oid = OidText(pair.Next(kOid, "an attribute type").Content);
      const Element value = pair.Next();
      const char* known = AttributeName(oid);
      if (!text.empty()) text += ", ";
      text += (known ? known : oid) + "=" + StringValue(value);
    }
  }
  return text;
}

struct SignerId {
  Der Issuer;  // the whole Name element
  Der Serial;  // the INTEGER's content
};

SignerId FirstSigner(DerReader& signedData) {
  DerReader signers(signedData.Next(kSet, "the signer infos").Content);
  if (signers.Done()) Damaged("no signer");
  DerReader signer(signers.Next(kSequence, "a signer info").Content);
  signer.Next(kInteger, "the signer info's version");
  if (signer.PeekTag() != kSequence) Damaged("the signer is named by its key identifier, not by its issuer");
  DerReader id(signer.Next().Content);
  SignerId result;
  result.Issuer = id.Next(kSequence, "the signer's issuer").Whole;
  result.Serial = id.Next(kInteger, "the signer's serial number").Content;
  return result;
}

// The subject of the certificate that `signer` names, or empty.
std::string SubjectOf(Der certificates, const SignerId& signer) {
  DerReader list(certificates);
  while (!list.Done()) {
    Element certificate = list.Next();
    if (certificate.Tag != kSequence) continue;  // another certificate format
    DerReader outer(certificate.Content);
    DerReader tbs(outer.Next(kSequence, "a certificate's body").Content);
    if (tbs.PeekTag() == kContext0) tbs.Next();  // version
    const Der serial = tbs.Next(kInteger, "a certificate's serial number").Content;
    tbs.Next(kSequence, "a certificate's signature algorithm");
    const Der issuer = tbs.Next(kSequence, "a certificate's issuer").Whole;
    tbs.Next(kSequence, "a certificate's validity");
    const Der subject = tbs.Next(kSequence, "a certificate's subject").Content;
    if (serial == signer.Serial && issuer == signer.Issuer) return NameText(subject);
  }
  return {};
}

}  // namespace

std::string SignerSubject(const std::uint8_t* der, std::size_t size) {
  DerReader top({der, size});
  DerReader contentInfo(top.Next(kSequence, "the content info").Content);
  static const std::uint8_t kSignedData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
  if (!(contentInfo.Next(kOid, "the content type").Content == Der{kSignedData, sizeof kSignedData}))
    Damaged("the content is not PKCS#7 signed data");
  DerReader wrapper(contentInfo.Next(kContext0, "the signed data").Content);
  DerReader signedData(wrapper.Next(kSequence, "the signed data").Content);
  signedData.Next(kInteger, "the signed data's version");
  signedData.Next(kSet, "the digest algorithms");
  signedData.Next(kSequence, "the signed content");
  Der certificates;
  if (signedData.PeekTag() == kContext0) certificates = signedData.Next().Content;
  if (signedData.PeekTag() == kContext1) signedData.Next();  // revocation lists
  const SignerId signer = FirstSigner(signedData);
  std::string subject = SubjectOf(certificates, signer);
  if (subject.empty()) Damaged("the signer's certificate is not in the signature");
  return subject;
}

std::string SignatureSummary(const SignatureInfo& info) {
  if (!info.Signed) return "none";
  if (info.Subject.empty()) return "signed, signer unreadable (" + Printable(info.Problem) + ")";
  return "signed by " + Printable(info.Subject) + " (no verification: the signature is not checked)";
}

SignatureInfo ReadSignature(const ByteSource& program) {
  SignatureInfo info;
  CertificateTable table;
  try {
    table = FindCertificateTable(program);
  } catch (const FormatError& e) {
    info.Problem = e.what();  // headers too damaged to tell
    return info;
  }
  if (!table.Present()) return info;
  info.Signed = true;
  constexpr std::uint32_t kLargestTable = 1 << 20;
  if (!program.Contains(table.Offset, table.Size)) {
    info.Problem = "the certificate table lies outside the file";
  } else if (table.Size < 8 || table.Size > kLargestTable) {
    info.Problem = "a certificate table of " + std::to_string(table.Size) + " bytes";
  } else {
    const std::vector<std::uint8_t> bytes = program.ReadBytes(table.Offset, table.Size);
    const std::uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
    const unsigned type = bytes[6] | bytes[7] << 8;
    if (length < 8 || length > bytes.size()) info.Problem = "the certificate's length does not fit its table";
    else if (type != 2) info.Problem = "a certificate of type " + std::to_string(type) + ", not PKCS#7 signed data";
    else {
      try {
        info.Subject = SignerSubject(bytes.data() + 8, length - 8);
      } catch (const FormatError& e) {
        info.Problem = e.what();
      }
    }
  }
  return info;
}

}  // namespace anz::tools
