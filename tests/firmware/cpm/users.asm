; USERS.COM: the user number (function 32) and the IOBYTE (7, 8) a program
; finds and sets, files made in two user areas, and every entry of the
; drive with its user number (search first with '?' as the drive byte).
        org 0x0100
        jp Main
        include 'cpm.inc'
Main:
        ld e,0xFF
        ld c,32
        call BDOS
        ld hl,LUser
        call Report
        ld a,(0x0004)
        ld hl,LPage
        call Report
        ld c,7
        call BDOS
        ld hl,LIo
        call Report
        ld e,0x95
        ld c,8
        call BDOS
        ld c,7
        call BDOS
        ld hl,LIo
        call Report
        ld hl,NameHere          ; a file in the user area it was run in...
        call Make
        ld e,5                  ; ...and one in user area 5
        ld c,32
        call BDOS
        ld hl,NameFive
        call Make
        ld e,0
        ld c,32
        call BDOS
        ld a,'?'                ; every entry, with its user number
        ld (Fcb),a
        ld c,17
s_next:
        ld de,Fcb
        call BDOS
        cp 0xFF
        jr z,s_end
        call EntryAt
        ld a,(hl)
        call Hex8
        ld a,' '
        call PutC
        ld b,11
s_name:
        inc hl
        ld a,(hl)
        and 0x7F
        call PutC
        djnz s_name
        call Crlf
        ld c,18
        jr s_next
s_end:
        ld e,3                  ; user area 3 is left as the prompt's
        ld c,32
        jp BDOS

; Make: the file named at HL made with one record and closed.
Make:
        ld de,Fcb+1
        ld bc,11
        ldir
        xor a
        ld (Fcb),a
        ld hl,Fcb+12
        ld b,24
m_zero:
        ld (hl),a
        inc hl
        djnz m_zero
        ld de,Fcb
        ld c,22
        call BDOS
        ld hl,LMake
        call Report
        ld de,Fcb
        ld c,21
        call BDOS
        ld de,Fcb
        ld c,16
        jp BDOS

LUser:          defm "user $"
LPage:          defm "page zero $"
LIo:            defm "iobyte $"
LMake:          defm "make $"
NameHere:       defm "HERE    TXT"
NameFive:       defm "FIVE    TXT"
Fcb:            defs 36
