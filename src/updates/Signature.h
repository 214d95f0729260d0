#pragma once

#include <QByteArray>
#include <QString>

namespace tovali::Signature {

// Whether the base64 Ed25519 signature was made over exactly these bytes by the holder of the
// private half of publicKey (base64, 32 bytes). Malformed keys and signatures never verify.
bool verify(const QByteArray& bytes, const QByteArray& signatureBase64,
            const QByteArray& publicKeyBase64);

// The same for a file's whole content, read without copying it into memory. False when the file
// cannot be read.
bool verifyFile(const QString& path, const QByteArray& signatureBase64,
                const QByteArray& publicKeyBase64);

// Whether the text is a usable public key at all.
bool isPublicKey(const QByteArray& publicKeyBase64);

} // namespace tovali::Signature
