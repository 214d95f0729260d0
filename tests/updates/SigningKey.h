#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <sodium.h>

// An Ed25519 key pair for a test: a fresh one, or the tests' own fixed pair, which the installer
// of updates built for the tests trusts (TOVALI_TEST_KEY_SEED).
struct SigningKey {
    QByteArray publicKey; // base64
    QByteArray secret;

    SigningKey() { make({}); }
    // The pair made from a base64 seed of 32 bytes.
    static SigningKey fromSeed(const QByteArray& seedBase64)
    {
        SigningKey key(nullptr);
        key.make(QByteArray::fromBase64(seedBase64));
        return key;
    }
#ifdef TOVALI_TEST_KEY_SEED
    static SigningKey tests()
    {
        return fromSeed(TOVALI_TEST_KEY_SEED);
    }
#endif

    // Base64 signature of the bytes.
    QByteArray sign(const QByteArray& bytes) const
    {
        return rawSignature(bytes).toBase64();
    }
    // The signature's 64 bytes.
    QByteArray rawSignature(const QByteArray& bytes) const
    {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()),
                             reinterpret_cast<const unsigned char*>(secret.constData()));
        return sig;
    }

private:
    explicit SigningKey(std::nullptr_t) {}
    void make(const QByteArray& seed)
    {
        if (sodium_init() < 0)
            qFatal("libsodium cannot start");
        QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0');
        secret.resize(crypto_sign_SECRETKEYBYTES);
        auto* p = reinterpret_cast<unsigned char*>(pk.data());
        auto* s = reinterpret_cast<unsigned char*>(secret.data());
        if (seed.isEmpty())
            crypto_sign_keypair(p, s);
        else if (seed.size() != crypto_sign_SEEDBYTES ||
                 crypto_sign_seed_keypair(
                     p, s, reinterpret_cast<const unsigned char*>(seed.constData())) != 0)
            qFatal("the seed makes no key");
        publicKey = pk.toBase64();
    }
};
