// tovali-install-update: installs an update of Tovali's Debian package, as root.
//
// Tovali runs it through "pkexec --disable-internal-agent /usr/lib/tovali/tovali-install-update"
// once the user has answered the desktop's administrator prompt, and writes on its standard input
// the package's Ed25519 signature (64 bytes), the package's length (8 bytes, big-endian) and the
// package. Nothing a process of the user can change is trusted here: the bytes are copied into a
// folder only root can enter, checked there against the key built into this program, checked to
// be a newer Tovali for this computer, and only then handed to apt-get. Every refusal is one line
// on standard error, which Tovali shows, and an exit status other than 0 (and other than pkexec's
// own 126 and 127).
#include "Programs.h"
#include "WorkFolder.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

using namespace tovali::helper;

namespace {

// The public key that signs Tovali's releases, built in (base64); empty in a build that has
// none, which installs nothing.
constexpr const char kPublicKey[] = TOVALI_HELPER_KEY;
constexpr uint64_t kMaxPackage = 512ull * 1024 * 1024;
constexpr const char* kPackageName = "tovali";
// Long enough for an unattended upgrade to finish rather than failing the update at once.
constexpr const char* kLockWait = "DPkg::Lock::Timeout=120";

std::string cacheFolder()
{
#ifdef TOVALI_HELPER_TESTING
    if (const char* folder = std::getenv("TOVALI_HELPER_CACHE"))
        return folder;
#endif
    return "/var/cache/tovali";
}

// Says why in one line and gives the status to end with.
int refuse(int status, const std::string& why)
{
    std::string line = why;
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' '; // one line, whatever a program it quotes has said
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return status;
}

// Reads exactly size bytes, unless the input ends first; the count read.
size_t readFully(int fd, unsigned char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

bool writeFully(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Whether text can be a Debian version as Tovali's packages write them; it is also never taken
// for an option by the programs it is given to.
bool isVersion(const std::string& text)
{
    if (text.empty() || text.size() > 128 || text[0] < '0' || text[0] > '9')
        return false;
    for (const char c : text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || std::strchr(".+~:-", c);
        if (!plain)
            return false;
    }
    return true;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// A program's one-line answer, or absent with why set.
bool ask(const std::vector<std::string>& argv, std::string* answer, std::string* why)
{
    const Outcome o = run(argv, true);
    if (!o.succeeded()) {
        *why = !o.started ? o.why
                          : argv[0] + " ended with " + std::to_string(o.status) +
                                (o.lastLine.empty() ? std::string() : ": " + o.lastLine);
        return false;
    }
    *answer = trimmed(o.output);
    return true;
}

// Reads the package from standard input into the work folder and checks its signature; the
// status to end with when it fails.
int receive(WorkFolder& folder, const unsigned char* signature, uint64_t length,
            const unsigned char* key)
{
    std::string why;
    const int fd = folder.createPackage(&why);
    if (fd < 0)
        return refuse(EX_CANTCREAT, why);
    unsigned char buffer[64 * 1024];
    uint64_t left = length;
    while (left > 0) {
        const size_t want = size_t(std::min<uint64_t>(left, sizeof buffer));
        const size_t got = readFully(STDIN_FILENO, buffer, want);
        if (got > 0 && !writeFully(fd, buffer, got)) {
            ::close(fd);
            return refuse(EX_IOERR,
                          std::string("the package cannot be saved: ") + std::strerror(errno));
        }
        left -= got;
        if (got < want) {
            ::close(fd);
            return refuse(EX_DATAERR, "the update ended after " + std::to_string(length - left) +
                                          " of the " + std::to_string(length) + " bytes announced");
        }
    }
    unsigned char more = 0;
    if (readFully(STDIN_FILENO, &more, 1) != 0) {
        ::close(fd);
        return refuse(EX_DATAERR, "the update is longer than the " + std::to_string(length) +
                                      " bytes announced");
    }
    // Checked in the file that apt-get will read, as it lies on disk; only root can change it.
    void* mapped = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return refuse(EX_IOERR, std::string("the package cannot be read: ") + std::strerror(errno));
    const bool genuine =
        crypto_sign_verify_detached(signature, static_cast<const unsigned char*>(mapped), length,
                                    key) == 0;
    ::munmap(mapped, size_t(length));
    if (!genuine)
        return refuse(EX_DATAERR, "the package's signature does not match this program's key; "
                                  "nothing was installed");
    return EX_OK;
}

// Whether the verified package is a newer Tovali for this computer; the status to end with when
// it is not.
int checkPackage(const std::string& path)
{
    std::string name, architecture, version, machine, installed, why;
    const std::string dpkgDeb = tool("dpkg-deb");
    if (!ask({dpkgDeb, "-f", path, "Package"}, &name, &why) ||
        !ask({dpkgDeb, "-f", path, "Architecture"}, &architecture, &why) ||
        !ask({dpkgDeb, "-f", path, "Version"}, &version, &why))
        return refuse(EX_DATAERR, "the package cannot be read: " + why);
    if (name != kPackageName)
        return refuse(EX_DATAERR, "the package is “" + name + "”, not " + kPackageName);
    if (!ask({tool("dpkg"), "--print-architecture"}, &machine, &why))
        return refuse(EX_UNAVAILABLE, "this computer's architecture is unknown: " + why);
    if (architecture != machine)
        return refuse(EX_DATAERR,
                      "the package is for " + architecture + ", this computer is " + machine);
    if (!ask({tool("dpkg-query"), "-W", "-f", "${Version}", kPackageName}, &installed, &why) ||
        installed.empty())
        return refuse(EX_DATAERR, "tovali is not installed here, so there is nothing to update");
    if (!isVersion(version) || !isVersion(installed))
        return refuse(EX_DATAERR,
                      "the version “" + version + "” cannot be compared with “" + installed + "”");
    const Outcome newer =
        run({tool("dpkg"), "--compare-versions", version, "gt", installed}, false);
    if (!newer.started || (newer.status != 0 && newer.status != 1))
        return refuse(EX_UNAVAILABLE, "the versions cannot be compared: " +
                                          (newer.started ? newer.lastLine : newer.why));
    if (newer.status != 0)
        return refuse(EX_DATAERR, "version " + version + " is not newer than the installed " +
                                      installed + "; nothing was installed");
    return EX_OK;
}

int install()
{
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    size_t keyLength = 0;
    if (sizeof kPublicKey <= 1 ||
        sodium_base642bin(key, sizeof key, kPublicKey, sizeof kPublicKey - 1, " \n", &keyLength,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        keyLength != sizeof key)
        return refuse(EX_CONFIG, "this installer was built without an update key, so it "
                                 "installs nothing");
    if (::geteuid() != 0)
        return refuse(EX_NOPERM, "this installer must run as root, through pkexec");
    if (sodium_init() < 0)
        return refuse(EX_SOFTWARE, "libsodium cannot start");

    unsigned char head[crypto_sign_BYTES + 8];
    if (readFully(STDIN_FILENO, head, sizeof head) != sizeof head)
        return refuse(EX_DATAERR, "the update ended before the package began");
    uint64_t length = 0;
    for (size_t i = 0; i < 8; ++i)
        length = length << 8 | head[crypto_sign_BYTES + i];
    if (length == 0)
        return refuse(EX_DATAERR, "the package is empty");
    if (length > kMaxPackage)
        return refuse(EX_DATAERR, "the package is " + std::to_string(length) +
                                      " bytes long, more than the " + std::to_string(kMaxPackage) +
                                      " this installer takes");

    WorkFolder folder;
    std::string why;
    if (!folder.make(cacheFolder(), &why))
        return refuse(EX_CANTCREAT, why);
    if (const int status = receive(folder, head, length, key); status != EX_OK)
        return status;
    const std::string package = folder.packagePath();
    if (const int status = checkPackage(package); status != EX_OK)
        return status;

    const Outcome apt =
        run({tool("apt-get"), "-o", kLockWait, "install", "-y", "--no-remove", package}, false);
    if (!apt.succeeded())
        return refuse(EX_UNAVAILABLE,
                      !apt.started
                          ? "apt-get cannot be started: " + apt.why
                          : "apt-get ended with " + std::to_string(apt.status) +
                                (apt.lastLine.empty() ? std::string() : ": " + apt.lastLine));
    std::printf("installed\n");
    return EX_OK;
}

} // namespace

int main(int argc, char**)
{
    if (argc != 1)
        return refuse(EX_USAGE, "this installer takes no arguments; it reads the update on "
                                "standard input");
    // Only the three standard descriptors are ours; nothing else a caller left open reaches
    // the programs run from here.
    ::close_range(3, ~0U, 0);
    ::umask(077);
    // The caller going away must not end an installation half way: its pipes are read to their
    // end and nothing is written to them once the package has arrived but this line.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    return install();
}
