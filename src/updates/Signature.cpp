#include "updates/Signature.h"

#include "updates/UpdatesLog.h"

#include <QFileDevice>
#include <QLibrary>

#include <sodium.h>

#include <optional>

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

// libsodium, opened when the first signature is checked rather than at start, so a Tovali that
// never updates never maps it. Null when it cannot be opened.
struct Sodium {
    decltype(&::sodium_init) init = nullptr;
    decltype(&::crypto_sign_verify_detached) verifyDetached = nullptr;
};

const Sodium* sodium()
{
    static const std::optional<Sodium> loaded = []() -> std::optional<Sodium> {
        // Found the way the dynamic linker would find it; never unloaded.
        QLibrary library(QStringLiteral(TOVALI_SODIUM_SONAME));
        Sodium s;
        s.init = reinterpret_cast<decltype(s.init)>(library.resolve("sodium_init"));
        s.verifyDetached = reinterpret_cast<decltype(s.verifyDetached)>(
            library.resolve("crypto_sign_verify_detached"));
        // Safe to call again; fails only when the system offers no randomness, which verifying
        // does not need, but the library asks for it once all the same.
        if (!s.init || !s.verifyDetached || s.init() < 0) {
            qCWarning(lcUpdates) << "signatures cannot be checked:" << library.errorString();
            return std::nullopt;
        }
        return s;
    }();
    return loaded ? &*loaded : nullptr;
}

bool verifyData(const unsigned char* data, qint64 size, const QByteArray& signatureBase64,
                const QByteArray& publicKeyBase64)
{
    const Sodium* library = sodium();
    if (!library)
        return false;
    const QByteArray key = decode(publicKeyBase64, crypto_sign_PUBLICKEYBYTES);
    const QByteArray sig = decode(signatureBase64, crypto_sign_BYTES);
    if (key.isEmpty() || sig.isEmpty())
        return false;
    return library->verifyDetached(reinterpret_cast<const unsigned char*>(sig.constData()), data,
                                   static_cast<unsigned long long>(size),
                                   reinterpret_cast<const unsigned char*>(key.constData())) == 0;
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

bool verifyFile(QFileDevice& file, const QByteArray& signatureBase64,
                const QByteArray& publicKeyBase64)
{
    const qint64 size = file.size();
    if (size == 0)
        return verifyData(nullptr, 0, signatureBase64, publicKeyBase64);
    const uchar* data = file.map(0, size);
    if (!data)
        return false;
    const bool ok = verifyData(data, size, signatureBase64, publicKeyBase64);
    file.unmap(const_cast<uchar*>(data));
    return ok;
}

QByteArray rawSignature(const QByteArray& signatureBase64)
{
    return decode(signatureBase64, crypto_sign_BYTES);
}

} // namespace tovali::Signature
