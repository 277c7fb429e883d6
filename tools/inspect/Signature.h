// Who signed a program: the subject of the signer's certificate, read from
// the PKCS#7 SignedData in the program's certificate table. Nothing is
// verified (not the hash, not the chain, not the time): it says what the
// signature claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ByteSource.h"

namespace anz::tools {

struct SignatureInfo {
  bool Signed = false;   // the program has a certificate table
  std::string Subject;   // "CN=..., O=...", empty when it could not be read
  std::string Problem;   // why the subject could not be read
};

// Reads the certificate table of a PE program; a file that is no PE
// program is not signed. Damage is reported in Problem, never thrown.
SignatureInfo ReadSignature(const ByteSource& program);

// "none", "signed by <subject> (no verification: ...)", or "signed, signer
// unreadable (<why>)", printable on a terminal.
std::string SignatureSummary(const SignatureInfo& info);

// The subject of the certificate whose issuer and serial number the first
// signer names, from DER-encoded PKCS#7 SignedData. Throws FormatError when
// the data is damaged or the signer's certificate is not there. Every length
// is checked against what encloses it.
std::string SignerSubject(const std::uint8_t* der, std::size_t size);

}  // namespace anz::tools
