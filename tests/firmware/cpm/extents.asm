; EXTENTS.COM: BIG.DAT as a CP/M program sees it: the directory entries
; search first and next give (one per extent, each with its record count
; and blocks), compute file size, and the extents that sequential reading
; goes through after open. They must agree.
        org 0x0100
        jp Main
        include 'cpm.inc'
        include 'screen.inc'

Main:
        ld c,31                 ; the disc parameter block: EXM, DSM
        call BDOS
        ld de,4
        add hl,de
        ld a,(hl)
        ld (Exm),a
        inc hl
        inc hl
        ld a,(hl)               ; DSM high byte: 16-bit block numbers
        ld (Wide),a
        ld a,'?'                ; every extent
        ld (Fcb+12),a
        ld (Fcb+14),a
        call Search
        ld de,LEntries
        call Print
        ld a,(Entries)
        call Hex8
        ld de,LRecords
        call Print
        ld hl,(Records)
        call Hex16
        ld de,LBlocks
        call Print
        ld a,(Blocks)
        call Hex8
        ld a,(Alv)
        call PutC
        call Crlf
        xor a                   ; the first extent only
        ld (Fcb+12),a
        ld (Fcb+14),a
        call Search
        ld a,(Entries)
        ld hl,LFirst
        call Report
        ld de,Fcb               ; compute file size
        ld c,35
        call BDOS
        ld de,LSize
        call Print
        ld hl,(Fcb+33)
        call Hex16
        call Crlf
        xor a
        ld (Fcb+12),a
        ld (Fcb+32),a
        ld de,Fcb
        ld c,15
        call BDOS
        ld hl,LOpen
        call Report
        call ShowExtent
        ld hl,0                 ; read to the end, the extent shown after
r_next:                         ; the first record of each
        push hl
        ld de,Fcb
        ld c,20
        call BDOS
        pop hl
        or a
        jr nz,r_end
        inc hl
        ld a,l
        and 0x7F
        cp 1
        jr nz,r_next
        ld a,h                  ; (not after the first record of all)
        or a
        jr nz,r_show
        ld a,l
        dec a
        jr z,r_next
r_show:
        push hl
        call ShowExtent
        pop hl
        jr r_next
r_end:
        push af
        push hl
        ld de,LRead
        call Print
        pop hl
        call Hex16
        call Crlf
        pop af
        ld hl,LEof
        call Report
        jp SaveScreen

; InUse: NZ when block HL is in use in the allocation vector (function
; 27). Keeps BC IX.
InUse:
        push bc
        ld a,l
        and 7
        ld b,a
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        push hl
        push bc
        ld c,27
        call BDOS
        pop bc
        pop de
        add hl,de
        ld a,(hl)
        inc b
iu_bit:
        dec b
        jr z,iu_this
        add a,a
        jr iu_bit
iu_this:
        and 0x80
        pop bc
        ret

; ShowExtent: the FCB's extent and record count.
ShowExtent:
        ld de,LEx
        call Print
        ld a,(Fcb+12)
        call Hex8
        ld de,LRc
        call Print
        ld a,(Fcb+15)
        call Hex8
        jp Crlf

; Search: every entry search first and next give for Fcb, one line each
; (its extent and record count); Entries, Records (the file's records
; the entries add up to) and Blocks (blocks in use) counted.
Search:
        xor a
        ld (Entries),a
        ld (Blocks),a
        ld h,a
        ld l,a
        ld (Records),hl
        ld c,17
s_next:
        ld de,Fcb
        call BDOS
        cp 0xFF
        ret z
        call EntryAt
        push hl
        pop ix
        ld hl,Entries
        inc (hl)
        ld a,(Exm)              ; records: (EX AND EXM) x 128 + RC
        and (ix+12)
        ld d,a
        ld e,0
        srl d
        rr e
        ld a,(ix+15)
        ld l,a
        ld h,0
        add hl,de
        ld de,(Records)
        add hl,de
        ld (Records),hl
        ld b,16                 ; blocks: the non-zero ones, each one
        push ix                 ; in use in the allocation vector
s_block:
        ld l,(ix+16)
        ld h,0
        ld a,(Wide)
        or a
        jr z,s_byte
        ld h,(ix+17)
        inc ix
        dec b
s_byte:
        inc ix
        ld a,h
        or l
        jr z,s_free
        ld a,(Blocks)
        inc a
        ld (Blocks),a
        call InUse
        jr nz,s_free
        ld a,'!'                ; a block the vector calls free
        ld (Alv),a
s_free:
        djnz s_block
        pop ix
        ld de,LEntry
        call Print
        ld a,(ix+12)
        call Hex8
        ld de,LRc
        call Print
        ld a,(ix+15)
        call Hex8
        call Crlf
        ld c,18
        jp s_next

LEntries:       defm "entries $"
LRecords:       defm " records $"
LBlocks:        defm " blocks $"
LFirst:         defm "first extent only $"
LSize:          defm "size $"
LOpen:          defm "open $"
LRead:          defm "read $"
LEof:           defm "eof $"
LEntry:         defm "entry ex $"
LEx:            defm "ex $"
LRc:            defm " rc $"
Alv:            defb ' '         ; '!' when a block was not in use
Exm:            defb 0
Wide:           defb 0
Entries:        defb 0
Blocks:         defb 0
Records:        defw 0
Fcb:            defb 0
                defm "BIG     DAT"
                defs 24
