#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace tovali::Signature {

// Whether the base64 Ed25519 signature was made over exactly these bytes by the holder of the
// private half of publicKey (base64, 32 bytes). Malformed keys and signatures never verify.
bool verify(const QByteArray& bytes, const QByteArray& signatureBase64,
            const QByteArray& publicKeyBase64);

// The same for the whole content of a file open for reading, mapped from that descriptor rather
// than copied into memory, so what is checked is what is read from it afterwards. False when it
// cannot be mapped.
bool verifyFile(QFileDevice& file, const QByteArray& signatureBase64,
                const QByteArray& publicKeyBase64);

// The signature's 64 bytes, or empty when it is not a base64 Ed25519 signature.
QByteArray rawSignature(const QByteArray& signatureBase64);

// Whether the text is a usable public key at all.
bool isPublicKey(const QByteArray& publicKeyBase64);

} // namespace tovali::Signature
