/*
 * Follows artwork from address to screen: picking two colours from a picture, serving it as a
 * square with optional round corners, filtering the addresses players give, and fetching over
 * https or through a catalogue search. The download tests talk to ArtServer, a Python process with
 * a freshly made certificate, so they need the openssl program and Python. Lookups block, so those
 * tests run them through offMainThread while the main thread keeps handling events.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QThread>
#include <future>

#include "Harness/BenchProcess.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Media/ArtworkImages.h"
#include "Media/ArtworkLoader.h"
#include "Media/ArtworkLookup.h"
#include "Media/ArtworkPalette.h"

namespace {

// Hue is a circle, so 0.99 and 0.0 are 0.01 apart, not 0.99. Qt reports a hue of -1 for greys,
// which is raised to 0 so that they can be compared with hue 0.
bool near(const QColor& colour, float hue, float saturation, float value) {
  const float h = std::max(0.0f, colour.hsvHueF());
  const float dh = std::min(std::abs(h - hue), 1 - std::abs(h - hue));
  return dh < 0.02f && std::abs(colour.hsvSaturationF() - saturation) < 0.02f &&
         std::abs(colour.valueF() - value) < 0.02f;
}

QImage twoColours(int width = 60, int height = 40) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 230));  // blue, a little darker, so red scores best
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width / 2; ++x) image.setPixelColor(x, y, QColor(255, 0, 0));
  }
  return image;
}

TEST(ArtworkPalette, TakesTheBestColourAndADistantSecond) {
  const auto palette = ArtworkPalette::palette(twoColours());
  ASSERT_TRUE(palette);
  // The red in the picture is fully saturated, yet 0.85 is expected: the palette tones saturation
  // down but keeps brightness. For the blue, 230 / 255 gives the value 0.9 and 240° / 360° the hue
  // 0.667.
  EXPECT_TRUE(near(palette->at(0), 0.0f, 0.85f, 1.0f)) << palette->at(0).name().toStdString();
  EXPECT_TRUE(near(palette->at(1), 0.667f, 0.85f, 0.9f)) << palette->at(1).name().toStdString();

  // All black: every pixel scores below zero and none qualifies as second.
  QImage black(8, 8, QImage::Format_RGB32);
  black.fill(Qt::black);
  const auto dark = ArtworkPalette::palette(black);
  ASSERT_TRUE(dark);
  // Neither colour comes back black: the first is a mid grey, the second a pale tint at full
  // brightness.
  EXPECT_TRUE(near(dark->at(0), 0.0f, 0.0f, 0.78f));
  EXPECT_TRUE(near(dark->at(1), 0.0f, 0.2f, 1.0f));

  EXPECT_FALSE(ArtworkPalette::palette(QImage()));
}

TEST(ArtworkImages, ServesASquareWithTransparentRoundedCornersOnRequest) {
  // 120 × 80, red left half and blue right half: the square is its middle 80 × 80.
  const QUrl address = ArtworkImages::publish(twoColours(120, 80));
  // The path is a slash followed by the id. The provider expects the id without the slash, with
  // any options appended as a query.
  const QString id = address.path().mid(1);
  ArtworkImages::Provider provider;
  QSize size;
  // Pixel (1,1) must be clear and (10,1) solid. A radius of 10, a quarter of the 40-pixel side,
  // fits both: the centre of (1,1) lies about 12 pixels from the arc's centre at (10,10).
  const QImage rounded = provider.requestImage(id + "?corner=0.25", &size, QSize(40, 40));
  ASSERT_EQ(size, QSize(40, 40));
  ASSERT_EQ(rounded.size(), QSize(40, 40));
  // Each corner shows through; the middle of each edge and the centre are opaque artwork.
  for (const QPoint corner :
       {QPoint(0, 0), QPoint(39, 0), QPoint(0, 39), QPoint(39, 39), QPoint(1, 1), QPoint(38, 38)}) {
    EXPECT_EQ(rounded.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
  }
  // The middle 80 columns run from 20 to 99 and change colour at 60, so after scaling to 40 the
  // change falls at column 20.
  EXPECT_EQ(rounded.pixelColor(1, 20), QColor(255, 0, 0));
  EXPECT_EQ(rounded.pixelColor(38, 20), QColor(0, 0, 230));
  EXPECT_EQ(rounded.pixelColor(10, 1), QColor(255, 0, 0));
  EXPECT_EQ(rounded.pixelColor(30, 38), QColor(0, 0, 230));

  // Without the request the stored image is only scaled; an unknown id gives nothing.
  EXPECT_EQ(provider.requestImage(id, &size, QSize(40, 40)).pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_TRUE(provider.requestImage("999999?corner=0.25", &size, QSize(40, 40)).isNull());
  // The size still held 40 × 40 from the request before, so this shows that a failed request
  // overwrites it.
  EXPECT_TRUE(size.isEmpty());
}

TEST(ArtworkLookup, AcceptsLocalFilesAndHttpsAddressesOnly) {
  TempDir dir;
  // The file has to exist, but its content is no picture: the address check does not decode it.
  const QString file = QString::fromStdString(dir.write("art.png", "x"));
  struct Case {
    QString text;
    QString expected;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"  http://img.example/a.jpg\n", "https://img.example/a.jpg"},
      {"https://img.example/a.jpg", "https://img.example/a.jpg"},
      {QUrl::fromLocalFile(file).toString(), QUrl::fromLocalFile(file).toString()},
      {QUrl::fromLocalFile(QString::fromStdString(dir.path())).toString(), ""},  // a folder
      {"file:///nowhere/art.png", ""},
      {"ftp://img.example/a.jpg", ""},
      {"https:///a.jpg", ""},
      {"data:image/png;base64,AAAA", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const auto url = ArtworkLookup::playerArtworkUrl(c.text);
    // A refusal becomes a null QString, which Qt treats as equal to the empty text in the table.
    EXPECT_EQ(url ? url->toString() : QString(), c.expected) << c.text.toStdString();
  }
}

// A local https server with a self-signed certificate that only the lookup under test trusts.
class ArtServer {
 public:
  // Any failed step returns early and leaves port at 0, so tests must assert isRunning() before
  // using the server.
  ArtServer() {
    const QString folder = QString::fromStdString(dir.path());
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    // The address goes into the subject alternative name because the host check compares an IP
    // address with the entries there.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem",
                              "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                              "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return;
    certificates = QSslCertificate::fromPath(folder + "/cert.pem");
    // Port 0 lets the system pick a free port, which is printed and flushed at once since output
    // to a pipe is buffered. Both /huge paths send 800 blocks of 65536 bytes, exactly 50 MB, but
    // only /huge itself announces the length; a client hanging up midway is expected and ignored.
    // Any /search address serves search.json, whatever its query, and a 404 while that file does
    // not exist.
    dir.write("server.py", R"(
import http.server, ssl, sys, os
os.chdir(sys.argv[1])
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_GET(self):
        if self.path == '/to-http':
            self.send_response(302)
            self.send_header('Location', 'http://127.0.0.1:%d/art.jpg' % self.server.server_port)
            self.end_headers()
        elif self.path.startswith('/huge'):
            self.send_response(200)
            if self.path == '/huge':
                self.send_header('Content-Length', str(50 * 1024 * 1024))
            self.end_headers()
            try:
                block = b'\xff' * 65536
                for _ in range(800): self.wfile.write(block)
            except Exception: pass
        elif self.path.startswith('/search'):
            self.path = '/search.json'
            return super().do_GET()
        else:
            return super().do_GET()
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain('cert.pem', 'key.pem')
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_port, flush=True)
server.serve_forever()
)");
    process = std::make_unique<BenchProcess>("/usr/bin/python3",
                                             QStringList{folder + "/server.py", folder},
                                             QProcessEnvironment::systemEnvironment());
    if (!process->waitForStarted()) return;
    QByteArray line;
    // Output can arrive in pieces, so it is gathered until a full line is there. If the process
    // ends first, the empty text converts to port 0.
    waitUntil(
        [&] {
          line += process->process().readAllStandardOutput();
          return line.contains('\n') || !process->isRunning();
        },
        30000);
    port = line.trimmed().toInt();
  }

  bool isRunning() const { return port > 0 && !certificates.isEmpty(); }
  QString url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(path);
  }
  void writeJpeg(const QString& name, const QImage& image) {
    QFile file(QString::fromStdString(dir.file(name.toStdString())));
    file.open(QIODevice::WriteOnly);
    // Top quality keeps the flat colours close enough to the originals for the narrow tolerance of
    // near().
    image.save(&file, "JPEG", 100);
  }

  // Declared before the process and therefore destroyed after it, so the folder outlives the
  // server reading from it.
  TempDir dir;
  QList<QSslCertificate> certificates;
  std::unique_ptr<BenchProcess> process;
  int port = 0;
};

// Runs the blocking lookups on a thread of their own, as the loader does.
template <typename F>
auto offMainThread(F work) {
  // The async policy is required. Under the default policy the work could be deferred until get():
  // the wait below would never see it ready, and it would then run on this thread.
  auto future = std::async(std::launch::async, work);
  waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            60000);
  // Also blocks until the work is done if the wait above timed out, so work may capture the
  // caller's locals by reference.
  return future.get();
}

TEST(ArtworkLookup, DownloadsOverTrustedHttpsOnlyAndWithinTheLimit) {
  ArtServer server;
  ASSERT_TRUE(server.isRunning());
  server.writeJpeg("art.jpg", twoColours(300, 300));
  // The second field lists the certificates to trust. The first is the catalogue's host, which the
  // search test fills in.
  ArtworkLookup lookup({{}, server.certificates});

  // The two-colour picture gives its two colours.
  const ArtworkResult art = offMainThread([&] {
    return ArtworkLoader::resolve(lookup, {server.url("/art.jpg"), "A", "B", "C"});
  });
  ASSERT_FALSE(art.image.isNull());
  ASSERT_EQ(art.palette.size(), 2);
  EXPECT_TRUE(near(art.palette[0], 0.0f, 0.85f, 1.0f)) << art.palette[0].name().toStdString();
  EXPECT_TRUE(near(art.palette[1], 0.667f, 0.85f, 0.9f)) << art.palette[1].name().toStdString();

  // A redirect to plain http, a 50 MB body (announced or not), a missing file, an untrusted
  // server: no artwork, the default colours.
  ArtworkLookup untrusting({{}, {}});
  // Without an announced length the limit can only be kept by counting the bytes as they arrive,
  // hence the two /huge cases.
  for (const QString path : {"/to-http", "/huge", "/huge-unannounced", "/missing.jpg"}) {
    const ArtworkResult none = offMainThread([&] {
      return ArtworkLoader::resolve(lookup, {server.url(path), "A", "B", "C"});
    });
    EXPECT_TRUE(none.image.isNull()) << path.toStdString();
    // Even without a picture the result carries a usable palette.
    EXPECT_EQ(none.palette, ArtworkPalette::defaultPalette());
  }
  // The same file loaded above, so the missing certificate is the only difference.
  EXPECT_TRUE(
      offMainThread([&] { return untrusting.playerArtwork(server.url("/art.jpg")); }).isNull());
}

TEST(ArtworkLookup, SearchesTheCatalogueAndForgetsNetworkFailures) {
  ArtServer server;
  ASSERT_TRUE(server.isRunning());
  // The catalogue will name cover100x100bb.jpg, but only the 600x600 file exists, so the search
  // succeeds only if the lookup asks for the larger size.
  server.writeJpeg("cover600x600bb.jpg", twoColours(64, 64));
  // One lookup makes all the searches below, so what an earlier one remembered shows in the later
  // ones.
  ArtworkLookup lookup({QStringLiteral("127.0.0.1:%1").arg(server.port), server.certificates});

  // The catalogue is down (no answer file): not remembered as a miss.
  EXPECT_TRUE(offMainThread([&] { return lookup.image("Artist", "Album", "Song"); }).isNull());

  // The second result matches album and artist; the first only the album.
  server.dir.write("search.json",
                   QStringLiteral(R"({"results": [
      {"collectionName": "ALBUM", "artistName": "Someone", "artworkUrl100": "%1"},
      {"collectionName": "album", "artistName": "ARTIST", "artworkUrl100": "%2"}]})")
                       .arg(server.url("/missing100x100bb.jpg"), server.url("/cover100x100bb.jpg"))
                       .toStdString());
  // Choosing the first result would give no image, as no file exists for its address. The match
  // must also ignore case, since "album" and "ARTIST" are compared with "Album" and "Artist".
  const QImage found = offMainThread([&] { return lookup.image("Artist", "Album", "Song"); });
  EXPECT_EQ(found.size(), QSize(64, 64));

  // Cached by the key whatever its letter case, even once the catalogue is gone.
  server.process.reset();
  EXPECT_EQ(offMainThread([&] { return lookup.image("ARTIST", "album", "SONG"); }).size(),
            QSize(64, 64));
}

}  // namespace
