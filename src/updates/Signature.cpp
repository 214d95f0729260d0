#include "updates/Signature.h"

#include <QFile>

#include <sodium.h>

namespace tovali::Signature {

namespace {

QByteArray decode(const QByteArray& base64, size_t expected)
{
    auto result =
        QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || size_t(result.decoded.size()) != expected)
        return {};
    return result.decoded;
}

bool verifyData(const unsigned char* data, qint64 size, const QByteArray& signatureBase64,
                const QByteArray& publicKeyBase64)
{
    // Safe to call again; fails only when the system offers no randomness, which verifying
    // does not need, but the library asks for it once all the same.
    if (sodium_init() < 0)
        return false;
    const QByteArray key = decode(publicKeyBase64, crypto_sign_PUBLICKEYBYTES);
    const QByteArray sig = decode(signatureBase64, crypto_sign_BYTES);
    if (key.isEmpty() || sig.isEmpty())
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       data, static_cast<unsigned long long>(size),
                                       reinterpret_cast<const unsigned char*>(key.constData())) ==
           0;
}

} // namespace

bool isPublicKey(const QByteArray& publicKeyBase64)
{
    return !decode(publicKeyBase64, crypto_sign_PUBLICKEYBYTES).isEmpty();
}

bool verify(const QByteArray& bytes, const QByteArray& signatureBase64,
            const QByteArray& publicKeyBase64)
{
    return verifyData(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(),
                      signatureBase64, publicKeyBase64);
}

bool verifyFile(const QString& path, const QByteArray& signatureBase64,
                const QByteArray& publicKeyBase64)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    if (size == 0)
        return verifyData(nullptr, 0, signatureBase64, publicKeyBase64);
    const uchar* data = f.map(0, size);
    if (!data)
        return false;
    const bool ok = verifyData(data, size, signatureBase64, publicKeyBase64);
    f.unmap(const_cast<uchar*>(data));
    return ok;
}

} // namespace tovali::Signature
