; The console font: 96 glyphs of 8 x 8 pixels for the characters 0x20 to
; 0x7F, eight bytes a glyph, top row first, bit 7 the leftmost pixel. Each
; row is shown on two screen lines, so a character cell is 8 x 16 pixels.
; The letters sit in columns 1-5 and rows 0-6; row 7 holds descenders.
; 0x7F is a solid block (the memory test's progress bar).

Font:
; 0x20 space
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
; 0x21 !
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00000000
        defb %00010000
        defb %00000000
; 0x22 "
        defb %00101000
        defb %00101000
        defb %00101000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
; 0x23 #
        defb %00101000
        defb %00101000
        defb %01111100
        defb %00101000
        defb %01111100
        defb %00101000
        defb %00101000
        defb %00000000
; 0x24 $
        defb %00010000
        defb %00111100
        defb %01010000
        defb %00111000
        defb %00010100
        defb %01111000
        defb %00010000
        defb %00000000
; 0x25 %
        defb %01100000
        defb %01100100
        defb %00001000
        defb %00010000
        defb %00100000
        defb %01001100
        defb %00001100
        defb %00000000
; 0x26 &
        defb %00110000
        defb %01001000
        defb %01010000
        defb %00100000
        defb %01010100
        defb %01001000
        defb %00110100
        defb %00000000
; 0x27 quote
        defb %00010000
        defb %00010000
        defb %00100000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
; 0x28 (
        defb %00001000
        defb %00010000
        defb %00100000
        defb %00100000
        defb %00100000
        defb %00010000
        defb %00001000
        defb %00000000
; 0x29 )
        defb %00100000
        defb %00010000
        defb %00001000
        defb %00001000
        defb %00001000
        defb %00010000
        defb %00100000
        defb %00000000
; 0x2a *
        defb %00000000
        defb %00010000
        defb %01010100
        defb %00111000
        defb %01010100
        defb %00010000
        defb %00000000
        defb %00000000
; 0x2b +
        defb %00000000
        defb %00010000
        defb %00010000
        defb %01111100
        defb %00010000
        defb %00010000
        defb %00000000
        defb %00000000
; 0x2c ,
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00110000
        defb %00010000
        defb %00100000
; 0x2d -
        defb %00000000
        defb %00000000
        defb %00000000
        defb %01111100
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
; 0x2e .
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00110000
        defb %00110000
        defb %00000000
; 0x2f /
        defb %00000000
        defb %00000100
        defb %00001000
        defb %00010000
        defb %00100000
        defb %01000000
        defb %00000000
        defb %00000000
; 0x30 0
        defb %00111000
        defb %01000100
        defb %01001100
        defb %01010100
        defb %01100100
        defb %01000100
        defb %00111000
        defb %00000000
; 0x31 1
        defb %00010000
        defb %00110000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00111000
        defb %00000000
; 0x32 2
        defb %00111000
        defb %01000100
        defb %00000100
        defb %00001000
        defb %00010000
        defb %00100000
        defb %01111100
        defb %00000000
; 0x33 3
        defb %01111100
        defb %00001000
        defb %00010000
        defb %00001000
        defb %00000100
        defb %01000100
        defb %00111000
        defb %00000000
; 0x34 4
        defb %00001000
        defb %00011000
        defb %00101000
        defb %01001000
        defb %01111100
        defb %00001000
        defb %00001000
        defb %00000000
; 0x35 5
        defb %01111100
        defb %01000000
        defb %01111000
        defb %00000100
        defb %00000100
        defb %01000100
        defb %00111000
        defb %00000000
; 0x36 6
        defb %00011000
        defb %00100000
        defb %01000000
        defb %01111000
        defb %01000100
        defb %01000100
        defb %00111000
        defb %00000000
; 0x37 7
        defb %01111100
        defb %00000100
        defb %00001000
        defb %00010000
        defb %00100000
        defb %00100000
        defb %00100000
        defb %00000000
; 0x38 8
        defb %00111000
        defb %01000100
        defb %01000100
        defb %00111000
        defb %01000100
        defb %01000100
        defb %00111000
        defb %00000000
; 0x39 9
        defb %00111000
        defb %01000100
        defb %01000100
        defb %00111100
        defb %00000100
        defb %00001000
        defb %00110000
        defb %00000000
; 0x3a :
        defb %00000000
        defb %00110000
        defb %00110000
        defb %00000000
        defb %00110000
        defb %00110000
        defb %00000000
        defb %00000000
; 0x3b semicolon
        defb %00000000
        defb %00110000
        defb %00110000
        defb %00000000
        defb %00110000
        defb %00110000
        defb %00010000
        defb %00100000
; 0x3c <
        defb %00001000
        defb %00010000
        defb %00100000
        defb %01000000
        defb %00100000
        defb %00010000
        defb %00001000
        defb %00000000
; 0x3d =
        defb %00000000
        defb %00000000
        defb %01111100
        defb %00000000
        defb %01111100
        defb %00000000
        defb %00000000
        defb %00000000
; 0x3e >
        defb %00100000
        defb %00010000
        defb %00001000
        defb %00000100
        defb %00001000
        defb %00010000
        defb %00100000
        defb %00000000
; 0x3f ?
        defb %00111000
        defb %01000100
        defb %00000100
        defb %00001000
        defb %00010000
        defb %00000000
        defb %00010000
        defb %00000000
; 0x40 @
        defb %00111000
        defb %01000100
        defb %00000100
        defb %00110100
        defb %01010100
        defb %01010100
        defb %00111000
        defb %00000000
; 0x41 A
        defb %00111000
        defb %01000100
        defb %01000100
        defb %01111100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00000000
; 0x42 B
        defb %01111000
        defb %01000100
        defb %01000100
        defb %01111000
        defb %01000100
        defb %01000100
        defb %01111000
        defb %00000000
; 0x43 C
        defb %00111000
        defb %01000100
        defb %01000000
        defb %01000000
        defb %01000000
        defb %01000100
        defb %00111000
        defb %00000000
; 0x44 D
        defb %01110000
        defb %01001000
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01001000
        defb %01110000
        defb %00000000
; 0x45 E
        defb %01111100
        defb %01000000
        defb %01000000
        defb %01111000
        defb %01000000
        defb %01000000
        defb %01111100
        defb %00000000
; 0x46 F
        defb %01111100
        defb %01000000
        defb %01000000
        defb %01111000
        defb %01000000
        defb %01000000
        defb %01000000
        defb %00000000
; 0x47 G
        defb %00111000
        defb %01000100
        defb %01000000
        defb %01011100
        defb %01000100
        defb %01000100
        defb %00111100
        defb %00000000
; 0x48 H
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01111100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00000000
; 0x49 I
        defb %00111000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00111000
        defb %00000000
; 0x4a J
        defb %00011100
        defb %00001000
        defb %00001000
        defb %00001000
        defb %00001000
        defb %01001000
        defb %00110000
        defb %00000000
; 0x4b K
        defb %01000100
        defb %01001000
        defb %01010000
        defb %01100000
        defb %01010000
        defb %01001000
        defb %01000100
        defb %00000000
; 0x4c L
        defb %01000000
        defb %01000000
        defb %01000000
        defb %01000000
        defb %01000000
        defb %01000000
        defb %01111100
        defb %00000000
; 0x4d M
        defb %01000100
        defb %01101100
        defb %01010100
        defb %01010100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00000000
; 0x4e N
        defb %01000100
        defb %01000100
        defb %01100100
        defb %01010100
        defb %01001100
        defb %01000100
        defb %01000100
        defb %00000000
; 0x4f O
        defb %00111000
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00111000
        defb %00000000
; 0x50 P
        defb %01111000
        defb %01000100
        defb %01000100
        defb %01111000
        defb %01000000
        defb %01000000
        defb %01000000
        defb %00000000
; 0x51 Q
        defb %00111000
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01010100
        defb %01001000
        defb %00110100
        defb %00000000
; 0x52 R
        defb %01111000
        defb %01000100
        defb %01000100
        defb %01111000
        defb %01010000
        defb %01001000
        defb %01000100
        defb %00000000
; 0x53 S
        defb %00111100
        defb %01000000
        defb %01000000
        defb %00111000
        defb %00000100
        defb %00000100
        defb %01111000
        defb %00000000
; 0x54 T
        defb %01111100
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00000000
; 0x55 U
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00111000
        defb %00000000
; 0x56 V
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00101000
        defb %00010000
        defb %00000000
; 0x57 W
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01010100
        defb %01010100
        defb %01010100
        defb %00101000
        defb %00000000
; 0x58 X
        defb %01000100
        defb %01000100
        defb %00101000
        defb %00010000
        defb %00101000
        defb %01000100
        defb %01000100
        defb %00000000
; 0x59 Y
        defb %01000100
        defb %01000100
        defb %00101000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00000000
; 0x5a Z
        defb %01111100
        defb %00000100
        defb %00001000
        defb %00010000
        defb %00100000
        defb %01000000
        defb %01111100
        defb %00000000
; 0x5b [
        defb %00111000
        defb %00100000
        defb %00100000
        defb %00100000
        defb %00100000
        defb %00100000
        defb %00111000
        defb %00000000
; 0x5c backslash
        defb %00000000
        defb %01000000
        defb %00100000
        defb %00010000
        defb %00001000
        defb %00000100
        defb %00000000
        defb %00000000
; 0x5d ]
        defb %00111000
        defb %00001000
        defb %00001000
        defb %00001000
        defb %00001000
        defb %00001000
        defb %00111000
        defb %00000000
; 0x5e ^
        defb %00010000
        defb %00101000
        defb %01000100
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
; 0x5f _
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %01111100
; 0x60 `
        defb %00100000
        defb %00010000
        defb %00001000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
        defb %00000000
; 0x61 a
        defb %00000000
        defb %00000000
        defb %00111000
        defb %00000100
        defb %00111100
        defb %01000100
        defb %00111100
        defb %00000000
; 0x62 b
        defb %01000000
        defb %01000000
        defb %01011000
        defb %01100100
        defb %01000100
        defb %01000100
        defb %01111000
        defb %00000000
; 0x63 c
        defb %00000000
        defb %00000000
        defb %00111000
        defb %01000000
        defb %01000000
        defb %01000100
        defb %00111000
        defb %00000000
; 0x64 d
        defb %00000100
        defb %00000100
        defb %00110100
        defb %01001100
        defb %01000100
        defb %01000100
        defb %00111100
        defb %00000000
; 0x65 e
        defb %00000000
        defb %00000000
        defb %00111000
        defb %01000100
        defb %01111100
        defb %01000000
        defb %00111000
        defb %00000000
; 0x66 f
        defb %00011000
        defb %00100100
        defb %00100000
        defb %01110000
        defb %00100000
        defb %00100000
        defb %00100000
        defb %00000000
; 0x67 g
        defb %00000000
        defb %00000000
        defb %00111100
        defb %01000100
        defb %01000100
        defb %00111100
        defb %00000100
        defb %00111000
; 0x68 h
        defb %01000000
        defb %01000000
        defb %01011000
        defb %01100100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00000000
; 0x69 i
        defb %00010000
        defb %00000000
        defb %00110000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00111000
        defb %00000000
; 0x6a j
        defb %00001000
        defb %00000000
        defb %00011000
        defb %00001000
        defb %00001000
        defb %00001000
        defb %01001000
        defb %00110000
; 0x6b k
        defb %01000000
        defb %01000000
        defb %01001000
        defb %01010000
        defb %01100000
        defb %01010000
        defb %01001000
        defb %00000000
; 0x6c l
        defb %00110000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00111000
        defb %00000000
; 0x6d m
        defb %00000000
        defb %00000000
        defb %01101000
        defb %01010100
        defb %01010100
        defb %01000100
        defb %01000100
        defb %00000000
; 0x6e n
        defb %00000000
        defb %00000000
        defb %01011000
        defb %01100100
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00000000
; 0x6f o
        defb %00000000
        defb %00000000
        defb %00111000
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00111000
        defb %00000000
; 0x70 p
        defb %00000000
        defb %00000000
        defb %01111000
        defb %01000100
        defb %01000100
        defb %01111000
        defb %01000000
        defb %01000000
; 0x71 q
        defb %00000000
        defb %00000000
        defb %00111100
        defb %01000100
        defb %01000100
        defb %00111100
        defb %00000100
        defb %00000100
; 0x72 r
        defb %00000000
        defb %00000000
        defb %01011000
        defb %01100100
        defb %01000000
        defb %01000000
        defb %01000000
        defb %00000000
; 0x73 s
        defb %00000000
        defb %00000000
        defb %00111100
        defb %01000000
        defb %00111000
        defb %00000100
        defb %01111000
        defb %00000000
; 0x74 t
        defb %00100000
        defb %00100000
        defb %01110000
        defb %00100000
        defb %00100000
        defb %00100100
        defb %00011000
        defb %00000000
; 0x75 u
        defb %00000000
        defb %00000000
        defb %01000100
        defb %01000100
        defb %01000100
        defb %01001100
        defb %00110100
        defb %00000000
; 0x76 v
        defb %00000000
        defb %00000000
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00101000
        defb %00010000
        defb %00000000
; 0x77 w
        defb %00000000
        defb %00000000
        defb %01000100
        defb %01000100
        defb %01010100
        defb %01010100
        defb %00101000
        defb %00000000
; 0x78 x
        defb %00000000
        defb %00000000
        defb %01000100
        defb %00101000
        defb %00010000
        defb %00101000
        defb %01000100
        defb %00000000
; 0x79 y
        defb %00000000
        defb %00000000
        defb %01000100
        defb %01000100
        defb %01000100
        defb %00111100
        defb %00000100
        defb %00111000
; 0x7a z
        defb %00000000
        defb %00000000
        defb %01111100
        defb %00001000
        defb %00010000
        defb %00100000
        defb %01111100
        defb %00000000
; 0x7b {
        defb %00001000
        defb %00010000
        defb %00010000
        defb %00100000
        defb %00010000
        defb %00010000
        defb %00001000
        defb %00000000
; 0x7c |
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00010000
        defb %00000000
; 0x7d }
        defb %00100000
        defb %00010000
        defb %00010000
        defb %00001000
        defb %00010000
        defb %00010000
        defb %00100000
        defb %00000000
; 0x7e ~
        defb %00000000
        defb %00000000
        defb %00100000
        defb %01010100
        defb %00001000
        defb %00000000
        defb %00000000
        defb %00000000
; 0x7f block
        defb %11111111
        defb %11111111
        defb %11111111
        defb %11111111
        defb %11111111
        defb %11111111
        defb %11111111
        defb %11111111
