#pragma once
// Drawing records for the tests, built the way a spreadsheet program writes them: the picture
// store of the drawing group, shape containers with their properties and anchors, and the object,
// text-object and note records that go with them.
//
//   Bytes Group = DrawingGroup({BSE(6, BlipRecord(6, kPng))});
//   Bytes Sheet = FirstDrawing(ShapeContainer(75, 1, Anchor{1, 0, 2, 0, 3, 0, 5, 0}));

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace upd::test::art {

using Bytes = std::vector<uint8_t>;

// ---- building the records as a spreadsheet program writes them ----

inline Bytes& operator+=(Bytes& A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}
inline Bytes operator+(Bytes A, const Bytes& B) { return A += B; }
inline Bytes U8(int V) { return {static_cast<uint8_t>(V)}; }
inline Bytes U16(int V) { return {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8)}; }
inline Bytes U32(uint32_t V) {
  return {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V >> 16), static_cast<uint8_t>(V >> 24)};
}
inline Bytes Zeros(size_t N) { return Bytes(N, 0); }
inline Bytes Ascii(const std::string& S) { return Bytes(S.begin(), S.end()); }

// A drawing record: version and instance, type, length, body.
inline Bytes Rec(uint16_t AFBT, int AInstance, int AVersion, const Bytes& ABody, int64_t ALength = -1) {
  return U16(AVersion | (AInstance << 4)) + U16(AFBT) +
         U32(static_cast<uint32_t>(ALength < 0 ? static_cast<int64_t>(ABody.size()) : ALength)) + ABody;
}
inline Bytes Container(uint16_t AFBT, const Bytes& AChildren, int AInstance = 0) { return Rec(AFBT, AInstance, 0xF, AChildren); }

inline const Bytes kPng = Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A} + Ascii("IHDR-and-the-rest");

// A picture record inside a store entry; AKind is the picture kind (5 JPEG, 6 PNG, 7 DIB, 2 EMF, 3 WMF).
inline Bytes BlipRecord(int AKind, const Bytes& AData, bool ATwoUids = false) {
  int Instance = 0;
  switch (AKind) {
    case 2: Instance = 0x3D4; break;
    case 3: Instance = 0x216; break;
    case 4: Instance = 0x542; break;
    case 5: Instance = 0x46A; break;
    case 6: Instance = 0x6E0; break;
    case 7: Instance = 0x7A8; break;
  }
  Bytes Body = Bytes(16, 0xAB);
  if (ATwoUids) Body += Bytes(16, 0xCD);
  if (AKind >= 5) Body += U8(0xFF);  // tag of the bitmap kinds
  return Rec(static_cast<uint16_t>(0xF018 + AKind), Instance + (ATwoUids ? 1 : 0), 0, Body + AData);
}

// A store entry; an empty ABlip gives an empty entry.
inline Bytes BSE(int AKind, const Bytes& ABlip, const Bytes& AName = {}, int ANameLength = -1, int64_t ASize = -1) {
  Bytes Fixed = U8(AKind) + U8(AKind) + Bytes(16, 0x11) + U16(0xFF) +
                U32(static_cast<uint32_t>(ASize < 0 ? static_cast<int64_t>(ABlip.size()) : ASize)) + U32(1) + U32(0) +
                U8(0) + U8(ANameLength < 0 ? static_cast<int>(AName.size()) : ANameLength) + U8(0) + U8(0);
  return Rec(0xF007, AKind, 2, Fixed + AName + ABlip);
}

inline Bytes DrawingGroup(const std::vector<Bytes>& AEntries) {
  Bytes Store;
  for (const Bytes& E : AEntries) Store += E;
  Bytes Dgg = Rec(0xF006, 0, 0, U32(1026) + U32(2) + U32(2) + U32(1) + U32(1) + U32(2));
  Bytes Opt = Rec(0xF00B, 1, 3, U16(0x00BF) + U32(0x00080008));
  return Container(0xF000, Dgg + Container(0xF001, Store, static_cast<int>(AEntries.size())) + Opt);
}

struct Anchor {
  int ColFrom, ColFromAdd, RowFrom, RowFromAdd, ColTo, ColToAdd, RowTo, RowToAdd;
};

inline Bytes AnchorRec(const Anchor& A) {
  return Rec(0xF010, 0, 0,
             U16(2) + U16(A.ColFrom) + U16(A.ColFromAdd) + U16(A.RowFrom) + U16(A.RowFromAdd) + U16(A.ColTo) +
                 U16(A.ColToAdd) + U16(A.RowTo) + U16(A.RowToAdd));
}

// One shape container as it ends an MSODRAWING record: shape, properties, anchor, client data.
inline Bytes ShapeContainer(int AShapeType, int ABlipId, const Anchor& A, bool ATextBox = false) {
  Bytes Props = U16(0x007F) + U32(0x01040104);
  int Count = 1;
  if (ABlipId) {
    Props += U16(0x4104) + U32(static_cast<uint32_t>(ABlipId));
    ++Count;
  }
  Bytes Body = Rec(0xF00A, AShapeType, 2, U32(1025) + U32(0xA00)) + Rec(0xF00B, Count, 3, Props) + AnchorRec(A) +
               Rec(0xF011, 0, 0, {});
  if (ATextBox) Body += Rec(0xF00D, 0, 0, Zeros(4));
  return Container(0xF004, Body);
}

// The first MSODRAWING of a sheet: the drawing container (whose length covers all the sheet's
// drawing records, which follow in later records), the group and its patriarch, then a shape.
inline Bytes FirstDrawing(const Bytes& AShape) {
  Bytes Patriarch = Container(0xF004, Rec(0xF009, 0, 1, Zeros(16)) + Rec(0xF00A, 0, 2, U32(1024) + U32(5)));
  Bytes Inner = Rec(0xF008, 1, 0, U32(2) + U32(1025)) + Rec(0xF003, 0, 0xF, {}, 5000) + Patriarch + AShape;
  return Rec(0xF002, 0, 0xF, Inner, 6000);
}

// OBJ: the common object data, then what a picture or note carries, then the end.
inline Bytes Obj(int AKind, int AId) {
  Bytes R = U16(0x15) + U16(18) + U16(AKind) + U16(AId) + U16(0x6011) + Zeros(12);
  if (AKind == 0x19) R += U16(0x0D) + U16(22) + Zeros(22);
  if (AKind == 0x08) R += U16(0x07) + U16(2) + U16(0xFFFF) + U16(0x08) + U16(2) + U16(1);
  return R + U16(0) + U16(0);
}

inline Bytes Txo(int ATextLength, int ARunBytes) {
  return U16(0x212) + U16(0) + Zeros(6) + U16(ATextLength) + U16(ARunBytes) + Zeros(4);
}
inline Bytes TxoText8(const Bytes& AChars) { return U8(0) + AChars; }
inline Bytes TxoText16(const std::u16string& AText) {
  Bytes R = U8(1);
  for (char16_t C : AText) R += U16(C);
  return R;
}
inline Bytes TxoRunBytes(const std::vector<std::pair<int, int>>& ARuns, int ATextLength) {
  Bytes R;
  for (auto [Pos, Font] : ARuns) R += U16(Pos) + U16(Font) + Zeros(4);
  return R + U16(ATextLength) + Zeros(6);
}

inline Bytes Note(int ARow, int ACol, int AId, const Bytes& AAuthorChars, int AAuthorLength, bool AWide) {
  return U16(ARow) + U16(ACol) + U16(0) + U16(AId) + U16(AAuthorLength) + (AAuthorLength ? U8(AWide ? 1 : 0) : Bytes{}) +
         AAuthorChars + U8(0);
}
inline Bytes Note8(int ARow, int ACol, int AId, const Bytes& AAuthor) {
  return Note(ARow, ACol, AId, AAuthor, static_cast<int>(AAuthor.size()), false);
}


}  // namespace upd::test::art
