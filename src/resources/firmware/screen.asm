; ==========================================================================
; The screen: line table, bitmap, characters, cursor and mouse pointer.
;
; The picture is 640 x 480 in the two-colour line mode: 30 text rows of
; 16 lines, each line 80 bytes. A text row's 16 lines are one block of
; 1280 bytes; twelve blocks fill a RAM page, so the console's 30 rows take
; RAM pages 4, 5 and 6. Which block a row shows is decided by the line
; table alone: to scroll, the firmware moves the table's entries, not the
; pixels. Everything here finds a row's pixels through the line table, so
; the same code draws into the MODES picture as well.
; ==========================================================================

; BuildLineTable: 30 rows of mode-0 lines from the blocks of RAM pages A,
; A+1 and A+2, in order. Clobbers AF BC DE HL.
BuildLineTable:
        ld c,a
        ld hl,LT
blt_page:
        ld a,c
        add a,a
        add a,a
        ld d,a                  ; DE = page x 1024: the page in 16-byte units
        ld e,0
        ld b,192                ; 12 rows x 16 lines
blt_entry:
        ld (hl),e
        inc hl
        ld (hl),d
        inc hl
        ld a,l
        cp LTEND&255
        jr nz,blt_more
        ld a,h
        cp LTEND/256
        ret z
blt_more:
        ld a,e                  ; next line: 80 bytes on
        add a,5
        ld e,a
        jr nc,blt_nc
        inc d
blt_nc:
        djnz blt_entry
        inc c
        jr blt_page

; RowEntry: HL = the line-table entry of text row B's first line. Clobbers
; AF DE.
RowEntry:
        ld l,b
        ld h,0
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl               ; B x 32: 16 entries of 2 bytes a row
        ld de,LT
        add hl,de
        ret

; MapRow: the first line of text row B. Maps its RAM page into slot 2 and
; returns HL = its address there. Clobbers AF DE.
MapRow:
        call RowEntry
        ld e,(hl)
        inc hl
        ld d,(hl)
; MapEntry: the line of line-table entry DE, mapped as above.
MapEntry:
        ld a,d
        and 0x3C
        rrca
        rrca
        or 0x80
        out (P_BANK2),a         ; RAM page = bits 10-13 of the entry
        ld a,d
        and 3
        ld h,a
        ld l,e
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl               ; offset in the page = bits 0-9 x 16
        set 7,h                 ; + 0x8000
        ret

; MapLine: line HL (0-479) mapped as above. Clobbers AF DE.
MapLine:
        add hl,hl
        ld de,LT
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        jr MapEntry

; ClearPages: three RAM pages to 0, the first one's bank value in A.
ClearPages:
        ld b,3
cp_page:
        out (P_BANK2),a
        ld hl,0x8000
        ld de,0x8001
        push bc
        ld bc,0x3FFF
        ld (hl),0
        ldir
        pop bc
        inc a
        djnz cp_page
        jr RestBank

; RestBank: slot 2 back to its resting page. Clobbers A.
RestBank:
        ld a,BANK2_REST
        out (P_BANK2),a
        ret

; DrawChar: character A at text row B, column C, every pixel XORed with E
; (0 normal, 0xFF inverse). Unknown characters show as '?'.
; Preserves BC DE HL IX.
DrawChar:
        push ix
        push hl
        push de
        push bc
        push de
        push af
        call MapRow
        pop af
        ld e,c
        ld d,0
        add hl,de
        push hl
        pop ix                  ; IX = the cell's top line
        sub 0x20
        cp 96
        jr c,dc_known
        ld a,'?'-0x20
dc_known:
        ld l,a
        ld h,0
        add hl,hl
        add hl,hl
        add hl,hl
        ld de,Font
        add hl,de               ; HL = the glyph
        pop de
        ld c,e                  ; C = mask
        ld de,160
        ld b,8
dc_row:
        ld a,(hl)
        xor c
        ld (ix+0),a             ; every glyph row on two lines
        ld (ix+80),a
        inc hl
        add ix,de
        djnz dc_row
        call RestBank
        pop bc
        pop de
        pop hl
        pop ix
        ret

; DrawString: the text at HL (ending in 0) from row B, column C onwards,
; mask E, straight into the bitmap (the text buffer is not touched).
; Returns HL after the text's end, C after its last column.
DrawString:
        ld a,(hl)
        inc hl
        or a
        ret z
        call DrawChar
        inc c
        jr DrawString

; DrawTextRow: row B of the text buffer into the bitmap (the status row 0
; inverse). Preserves BC.
DrawTextRow:
        push bc
        call TextAddrRow
        ld e,0
        ld a,b
        or a
        jr nz,dtr_mask
        dec e
dtr_mask:
        ld c,0
dtr_col:
        ld a,(hl)
        inc hl
        call DrawChar
        inc c
        ld a,c
        cp SCR_COLS
        jr c,dtr_col
        pop bc
        ret

; TextAddrRow: HL = the text buffer's row B. TextAddr: HL = row B, column C.
; Clobber AF DE.
TextAddr:
        call TextAddrRow
        ld e,c
        ld d,0
        add hl,de
        ret
TextAddrRow:
        ld l,b
        ld h,0
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl               ; x 16
        ld e,l
        ld d,h
        add hl,hl
        add hl,hl               ; x 64
        add hl,de               ; x 80
        ld de,TEXTBUF
        add hl,de
        ret

; ClearRow: text row B's 1280 bytes of pixels to 0. Preserves BC.
ClearRow:
        push bc
        call MapRow
        ld e,l
        ld d,h
        inc de
        ld (hl),0
        ld bc,16*SCR_COLS-1
        ldir
        call RestBank
        pop bc
        ret

; ScrollUp: rows 2-29 move up one row, row 29 becomes empty. Row 0 (the
; status line) stays. DeleteLine: the same from row B+1 (B 1-29) on. The
; line table's entries are turned so no pixel is copied; only the freed
; block is cleared. Change AF BC DE HL.
ScrollUp:
        ld b,1
DeleteLine:
        ld a,b
        ld (V_TROW),a
        call RowEntry           ; row B's 16 entries aside
        push hl
        ld de,V_TMP
        ld bc,32
        ldir
        pop de                  ; (HL = the next row's)
        ld a,32
        call RowsBelow
        jr z,dl_last
        ldir
dl_last:
        ld hl,V_TMP             ; (DE = row 29's)
        ld bc,32
        ldir
        ld a,(V_TROW)           ; the text the same way
        ld b,a
        call TextAddrRow
        ld d,h
        ld e,l
        ld bc,SCR_COLS
        add hl,bc
        ld a,SCR_COLS
        call RowsBelow
        jr z,dl_clear
        ldir
dl_clear:
        ld b,SCR_ROWS-1
        jr BlankRow

; InsertLine: rows B to 28 (B 1-29) move down one row, row B becomes
; empty, as DeleteLine does it.
InsertLine:
        ld a,b
        ld (V_TROW),a
        ld b,SCR_ROWS-1         ; row 29's entries aside
        call RowEntry
        ld de,V_TMP
        ld bc,32
        ldir
        ld a,32
        call RowsBelow
        jr z,il_first
        ld hl,LT+(SCR_ROWS-1)*32-1
        ld de,LT+SCR_ROWS*32-1
        lddr
il_first:
        ld a,(V_TROW)
        ld b,a
        call RowEntry
        ex de,hl
        ld hl,V_TMP
        ld bc,32
        ldir
        ld a,SCR_COLS           ; the text the same way
        call RowsBelow
        jr z,il_clear
        ld hl,TEXTBUF+(SCR_ROWS-1)*SCR_COLS-1
        ld de,TEXTBUF+SCR_ROWS*SCR_COLS-1
        lddr
il_clear:
        ld a,(V_TROW)
        ld b,a
; BlankRow: row B blank, its pixels and its text. Keeps B.
BlankRow:
        call ClearRow
        push bc
        call TextAddrRow
        ld b,SCR_COLS
br_fill:
        ld (hl),' '
        inc hl
        djnz br_fill
        pop bc
        ret

; RowsBelow: BC = A x the rows below row V_TROW; Z when there are none.
; Keeps DE HL.
RowsBelow:
        push hl
        ld c,a
        ld b,0
        ld hl,0
        ld a,(V_TROW)
        sub SCR_ROWS-1
        neg
rb_add:
        jr z,rb_done
        add hl,bc
        dec a
        jr rb_add
rb_done:
        ld b,h
        ld c,l
        ld a,h
        or l
        pop hl
        ret

; WaitVSync: wait for the start of the next vertical sync (bit 2 of the
; interrupt status), at most about a tenth of a second. Clobbers AF BC.
WaitVSync:
        ld bc,0
wv_out:
        in a,(P_SYS)            ; first out of the sync pulse...
        and 4
        jr z,wv_in
        dec bc
        ld a,b
        or c
        jr nz,wv_out
        ret
wv_in:
        in a,(P_SYS)            ; ...then into the next one
        and 4
        ret nz
        dec bc
        ld a,b
        or c
        jr nz,wv_in
        ret

; ScreenBusy: take the cursor and the pointer off the picture before
; drawing. Preserves BC DE HL.
ScreenBusy:
        ld a,(V_CURSHOWN)
        or a
        jr z,sb_ptr
        push bc
        push de
        push hl
        call CursorToggle
        pop hl
        pop de
        pop bc
        ld a,1
        ld (V_CURFORCE),a       ; show it again as soon as the console idles
sb_ptr:
        ld a,(V_PTRSHOWN)
        or a
        ret z
        push bc
        push de
        push hl
        call PointerToggle
        pop hl
        pop de
        pop bc
        ret

; CursorToggle: invert the bottom two lines of the cursor's cell.
CursorToggle:
        ld a,(V_CURROW)
        ld b,a
        ld a,(V_CURCOL)
        ld c,a
        call MapRow
        ld e,c
        ld d,0
        add hl,de
        ld de,14*SCR_COLS
        add hl,de
        ld a,(hl)
        cpl
        ld (hl),a
        ld de,SCR_COLS
        add hl,de
        ld a,(hl)
        cpl
        ld (hl),a
        call RestBank
        ld a,(V_CURSHOWN)
        xor 1
        ld (V_CURSHOWN),a
        ret

; PointerToggle: XOR the arrow onto the picture at the pointer's position.
PointerToggle:
        ld a,(V_PTRSHOWN)
        xor 1
        ld (V_PTRSHOWN),a
        ld hl,(V_PTRY)
        ld (V_TMP+0),hl         ; line
        ld a,(V_PTRX)
        and 7
        ld (V_TMP+2),a          ; shift within the byte
        ld hl,(V_PTRX)
        srl h
        rr l
        srl h
        rr l
        srl h
        rr l
        ld a,l
        ld (V_TMP+3),a          ; byte column
        ld hl,PointerShape
        ld (V_TMP+4),hl
        ld b,12
pt_line:
        push bc
        ld hl,(V_TMP+0)
        ld de,480
        or a
        sbc hl,de
        jr nc,pt_end            ; below the picture
        ld hl,(V_TMP+4)
        ld d,(hl)               ; D,E = the shape shifted right
        inc hl
        ld (V_TMP+4),hl
        ld e,0
        ld a,(V_TMP+2)
        or a
        jr z,pt_shifted
        ld b,a
pt_shift:
        srl d
        rr e
        djnz pt_shift
pt_shifted:
        push de
        ld hl,(V_TMP+0)
        call MapLine
        ld a,(V_TMP+3)
        ld e,a
        ld d,0
        add hl,de
        pop de
        ld a,(hl)
        xor d
        ld (hl),a
        ld a,(V_TMP+3)
        cp SCR_COLS-1
        jr nc,pt_next           ; the right edge: no second byte
        inc hl
        ld a,(hl)
        xor e
        ld (hl),a
pt_next:
        ld hl,(V_TMP+0)
        inc hl
        ld (V_TMP+0),hl
        pop bc
        djnz pt_line
        jp RestBank
pt_end:
        pop bc
        jp RestBank

PointerShape:
        defb %10000000
        defb %11000000
        defb %11100000
        defb %11110000
        defb %11111000
        defb %11111100
        defb %11111110
        defb %11111000
        defb %11011000
        defb %10001100
        defb %00001100
        defb %00000110
