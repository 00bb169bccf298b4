// Paints the program's picture, a spreadsheet page turning into an XML file: the icon and, at
// 64 pixels, the picture of the window's heading. The PNG files beside this source are its
// output; rebuild them with the target upd-converter-icons:
//   cmake --build build --target upd-converter-icons && build/app/upd-converter-icons app/resources

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Everything is drawn on a 256-unit square and scaled to the size asked for.
QImage Paint(int aSize) {
  QImage Image(aSize, aSize, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  P.setRenderHint(QPainter::TextAntialiasing);
  P.scale(aSize / 256.0, aSize / 256.0);

  // The page with its folded corner.
  QPainterPath Page;
  Page.moveTo(28, 12);
  Page.lineTo(150, 12);
  Page.lineTo(190, 52);
  Page.lineTo(190, 232);
  Page.lineTo(28, 232);
  Page.closeSubpath();
  P.setPen(QPen(QColor(0x7d, 0x87, 0x96), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  P.setBrush(Qt::white);
  P.drawPath(Page);
  QPainterPath Fold;
  Fold.moveTo(150, 12);
  Fold.lineTo(150, 52);
  Fold.lineTo(190, 52);
  P.setBrush(QColor(0xdd, 0xe2, 0xe8));
  P.drawPath(Fold);

  // The table of the form: a green heading row and a grid of goods rows.
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(0x21, 0x73, 0x46));
  P.drawRect(QRectF(48, 64, 122, 26));
  P.setPen(QPen(QColor(0x21, 0x73, 0x46), 5));
  for (int Row = 0; Row < 4; ++Row) P.drawLine(QPointF(48, 112 + Row * 24), QPointF(170, 112 + Row * 24));
  P.setPen(QPen(QColor(0x9a, 0xc4, 0xa8), 4));
  P.drawLine(QPointF(88, 90), QPointF(88, 184));
  P.drawLine(QPointF(130, 90), QPointF(130, 184));

  // The XML file the page becomes.
  QPainterPath Badge;
  Badge.addRoundedRect(QRectF(104, 150, 144, 94), 18, 18);
  P.setPen(QPen(Qt::white, 6));
  P.setBrush(QColor(0x1f, 0x4e, 0x8c));
  P.drawPath(Badge);
  QFont Font(QStringLiteral("DejaVu Sans"));
  Font.setBold(true);
  Font.setPixelSize(54);
  P.setFont(Font);
  P.setPen(Qt::white);
  P.drawText(QRectF(104, 150, 144, 94), Qt::AlignCenter, QStringLiteral("XML"));
  return Image;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Painting needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  const QDir Out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
  bool Ok = true;
  Ok = Paint(64).save(Out.filePath(QStringLiteral("icon-64.png"))) && Ok;
  Ok = Paint(256).save(Out.filePath(QStringLiteral("icon-256.png"))) && Ok;
  if (!Ok) std::fprintf(stderr, "cannot write the pictures into %s\n", qPrintable(Out.absolutePath()));
  return Ok ? 0 : 1;
}
