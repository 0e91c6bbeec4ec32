; ==========================================================================
; The terminal CP/M programs write to (BDOS functions 2, 6 and 9, the
; BIOS's CONOUT): the control characters, the VT52 escape codes that this
; machine family's CP/M used, and the ANSI (VT100) subset most public-domain
; CP/M software is set up for. A program's screen is the console's 29 rows
; (0-28, shown as rows 1-29: row 0 is the status line) of 80 columns.
;
;   VT52: ESC Y row+32 col+32, ESC A B C D (up, down, right, left), ESC H
;         (home), ESC J (erase to the end of the screen), ESC K (to the end
;         of the line), ESC E (clear the screen), ESC p / ESC q (reverse
;         video on, off), ESC e / ESC f (cursor on, off), ESC j / ESC k
;         (save, restore the cursor), ESC l (erase the line), ESC o (to its
;         start), ESC d (to the start of the screen), ESC L / ESC M (insert,
;         delete a line), ESC I (up, scrolling down at the top).
;   ANSI: ESC [ row ; col H (or f), ESC [ n A B C D, ESC [ n J and K
;         (0 to the end, 1 to the start, 2 all), ESC [ n m (0 normal, 7
;         reverse, 27 not reverse), ESC [ n L and M, ESC [ n G (column),
;         ESC [ s and u, ESC [ ? 25 l and h (cursor off, on), ESC 7 and 8.
;
; Other sequences are read to their end and ignored; control characters
; inside one act as ever (ESC starts a new one, CAN and SUB end it).
; Characters shown in reverse video have bit 7 set in the text screen
; (TEXTBUF).
; ==========================================================================

TS_ESC:         equ 1           ; V_TERMST: after ESC...
TS_ROW:         equ 2           ; ...ESC Y: the row comes...
TS_COL:         equ 3           ; ...then the column
TS_CSI:         equ 4           ; after ESC [: parameters, then a final byte
TERM_PARAMS:    equ 4           ; ANSI parameters kept (later ones overwrite the last)

; ConOut: character A as a CP/M program means it: CR, LF, backspace, tab
; to the next multiple of 8, BEL a short beep, form feed clears the
; screen, ESC starts an escape sequence; other control characters show
; nothing. Bit 7 is ignored. Keeps BC DE HL.
ConOut:
        push bc
        push de
        push hl
        and 0x7F
        ld c,a
        ld a,(V_TERMST)
        or a
        jr nz,cno_seq
cno_char:
        ld a,c
        cp 0x20
        jr nc,cno_print
        cp 0x1B
        jr z,cno_esc
        cp 13
        jr z,cno_put
        cp 10
        jr z,cno_put
        cp 8
        jr z,cno_put
        cp 9
        jr z,cno_tab
        cp 12
        jr z,cno_ff
        cp 7
        jr nz,cno_end
        ld hl,TICKS_PER_S/10
        call Beep
        jr cno_end
cno_ff:
        call Cls
        jr cno_end
cno_tab:
        ld a,' '
        call PutChar
        ld a,(V_CURCOL)
        and 7
        jr nz,cno_tab
        jr cno_end
cno_print:
        cp 0x7F
        jr z,cno_end
cno_put:
        call PutChar
cno_end:
        pop hl
        pop de
        pop bc
        ret
cno_esc:                         ; a new sequence: no parameters yet
        ld hl,V_TERMST
        ld b,3+TERM_PARAMS      ; V_TERMST, V_TERMN, V_TERMQ, V_TERMP
cno_clear:
        ld (hl),0
        inc hl
        djnz cno_clear
        ld a,TS_ESC
        ld (V_TERMST),a
        jr cno_end
cno_seq:
        ld b,a
        cp TS_ROW               ; (ESC Y's row and column may be any byte)
        jr z,cno_data
        cp TS_COL
        jr z,cno_data
        ld a,c                  ; a control character in ESC x or ESC [:
        cp 0x20                 ; ESC starts afresh, CAN and SUB end the
        jr nc,cno_data          ; sequence, the others act as ever
        cp 0x1B
        jr z,cno_esc
        cp 0x18
        jr z,cno_cancel
        cp 0x1A
        jr nz,cno_char
cno_cancel:
        xor a
        ld (V_TERMST),a
        jr cno_end
cno_data:
        call ScreenBusy
        xor a
        ld (V_TERMST),a         ; (most characters end the sequence)
        ld a,c
        djnz cno_notesc
        ld hl,EscTable          ; ESC x
        call TermDo
        jr cno_end
cno_notesc:
        djnz cno_notrow
        sub ' '                 ; ESC Y row: kept
        jr nc,cno_row
        xor a
cno_row:
        ld (V_TERMP),a
        ld a,TS_COL
        ld (V_TERMST),a
        jr cno_end
cno_notrow:
        djnz cno_csi
        sub ' '                 ; ESC Y row col
        jr nc,cno_col
        xor a
cno_col:
        ld c,a
        ld a,(V_TERMP)
        inc a
        ld b,a
        call TermGoto
        jr cno_end
cno_csi:
        ld a,TS_CSI             ; ESC [ ...: on to the final byte
        ld (V_TERMST),a
        ld a,c
        sub '0'
        cp 10
        jr c,cno_digit
        ld a,c
        cp ';'
        jr z,cno_next
        cp '?'
        jr z,cno_private
        cp 0x40
        jp c,cno_end             ; (other parameter and intermediate bytes)
        xor a
        ld (V_TERMST),a
        ld hl,CsiTable
        call TermDo
        jp cno_end
cno_private:
        ld (V_TERMQ),a
        jp cno_end
cno_next:
        ld a,(V_TERMN)
        cp TERM_PARAMS-1
        jp nc,cno_end
        inc a
        ld (V_TERMN),a
        jp cno_end
cno_digit:                      ; the parameter x 10 + the digit, at most 255
        ld e,a
        call TermParam
        ld a,(hl)
        ld d,0
        push hl
        ld l,a
        ld h,d
        add hl,hl
        ld b,h
        ld c,l
        add hl,hl
        add hl,hl
        add hl,bc
        add hl,de
        ld a,h
        or a
        ld a,l
        pop hl
        jr z,cno_digits
        ld a,255
cno_digits:
        ld (hl),a
        jp cno_end

; TermParam: HL = the ANSI parameter being read.
TermParam:
        ld a,(V_TERMN)
        ld hl,V_TERMP
        add a,l
        ld l,a
        ret nc
        inc h
        ret

; TermDo: the routine for character C in the table at HL, if it has one.
; A table holds the character and the routine's address; 1 goes on with
; the table at the address that follows, 0 ends it.
TermDo:
        ld a,(hl)
        or a
        ret z
        inc hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        dec a
        jr z,td_link
        inc a
        cp c
        jr nz,TermDo
        ex de,hl
        jp (hl)
td_link:
        ex de,hl
        jr TermDo

EscTable:
        defb 'Y'
        defw TermRowCol
        defb '['
        defw TermCsi
        defb 'E'
        defw Cls
        defb 'p'
        defw TermReverse
        defb 'q'
        defw TermNormal
        defb 'e'
        defw TermCursorOn
        defb 'f'
        defw TermCursorOff
        defb 'j'
        defw TermSave
        defb '7'
        defw TermSave
        defb 'k'
        defw TermRestore
        defb '8'
        defw TermRestore
        defb 'l'
        defw TermWholeLine
        defb 'o'
        defw TermLineStart
        defb 'd'
        defw TermScreenStart
        defb 'I'
        defw TermReverseLf
; the codes VT52 and ANSI share: ESC x and ESC [ n x
CommonTable:
        defb 'A'
        defw TermUp
        defb 'B'
        defw TermDown
        defb 'C'
        defw TermRight
        defb 'D'
        defw TermLeft
        defb 'H'
        defw TermPosition
        defb 'J'
        defw TermEraseScreen
        defb 'K'
        defw TermEraseLine
        defb 'L'
        defw TermInsertLines
        defb 'M'
        defw TermDeleteLines
        defb 0
CsiTable:
        defb 'f'
        defw TermPosition
        defb 'G'
        defw TermColumn
        defb 'm'
        defw TermAttributes
        defb 's'
        defw TermSave
        defb 'u'
        defw TermRestore
        defb 'h'
        defw TermSetMode
        defb 'l'
        defw TermResetMode
        defb 1
        defw CommonTable

; ------------------------------------------------------------ the codes

TermRowCol:
        ld a,TS_ROW
        jr ts_state
TermCsi:
        ld a,TS_CSI
ts_state:
        ld (V_TERMST),a
        ret

TermReverse:
        ld a,0xFF
        jr tr_set
TermNormal:
        xor a
tr_set:
        ld (V_REVERSE),a
        ret

TermCursorOff:
        ld a,1
        jr tc_set
TermCursorOn:
        xor a
tc_set:
        ld (V_CURHIDE),a        ; (ScreenBusy has taken it off)
        ret

TermSave:
        ld hl,(V_CURROW)        ; row and column
        ld (V_SAVEPOS),hl
        ret
TermRestore:
        ld hl,(V_SAVEPOS)
        ld b,l
        ld c,h
        jp TermGoto

; TermCount: A = the first parameter, 1 when it is 0 (a VT52 code has none).
TermCount:
        ld a,(V_TERMP)
        or a
        ret nz
        inc a
        ret

TermUp:
        call TermCount
        ld b,a
        ld a,(V_CURROW)
        sub b
        jr c,tu_top
        jr nz,tg_row
tu_top:
        ld a,1
tg_row:                         ; row A, the column as it is
        ld b,a
        ld a,(V_CURCOL)
        ld c,a
        jp TermGoto
TermDown:
        call TermCount
        ld b,a
        ld a,(V_CURROW)
        add a,b
        jr nc,tg_row
        ld a,SCR_ROWS-1
        jr tg_row
TermRight:
        call TermCount
        ld b,a
        ld a,(V_CURCOL)
        add a,b
        jr nc,tg_col
        ld a,SCR_COLS-1
tg_col:                         ; column A, the row as it is
        ld c,a
        ld a,(V_CURROW)
        ld b,a
        jp TermGoto
TermLeft:
        call TermCount
        ld b,a
        ld a,(V_CURCOL)
        sub b
        jr nc,tg_col
        xor a
        jr tg_col
TermColumn:
        call TermCount
        dec a
        jr tg_col
; TermPosition: row and column from 1 (0 or none: 1); home for VT52.
TermPosition:
        call TermCount
        ld b,a
        ld a,(V_TERMP+1)
        or a
        jr z,tp_col
        dec a
tp_col:
        ld c,a

; TermGoto: the cursor to row B (1-29), column C (0-79), each kept inside
; the screen. The cursor must be off the picture (ScreenBusy).
TermGoto:
        ld a,b
        or a
        jr nz,tgo_low
        inc b
tgo_low:
        ld a,b
        cp SCR_ROWS
        jr c,tgo_high
        ld b,SCR_ROWS-1
tgo_high:
        ld a,c
        cp SCR_COLS
        jr c,tgo_set
        ld c,SCR_COLS-1
tgo_set:
        ld a,b
        ld (V_CURROW),a
        ld a,c
        ld (V_CURCOL),a
        ret

TermWholeLine:
        ld a,2
        jr tl_mode
TermLineStart:
        ld a,1
tl_mode:
        ld (V_TERMP),a
; TermEraseLine: the cursor's row from it to its end (0), from its start
; to it (1) or whole (2).
TermEraseLine:
        call TermHere
        ld a,(V_TERMP)
        or a
        jr z,EraseToEnd
        dec a
        jr nz,EraseRow
EraseToStart:                   ; B = row, C = column: 0 to C
        inc c
        ld d,c
        ld c,0
        jr EraseCells
EraseRow:
        ld c,0
EraseToEnd:                     ; B = row, C = column: C to 79
        ld a,SCR_COLS
        sub c
        ld d,a
; EraseCells: D cells (1-80) of row B from column C on made blank, in the
; text screen and in the picture. Keeps BC.
EraseCells:
        push bc
        ld a,d
        ld (V_ECOUNT),a
        call TextAddr
        ld a,(V_ECOUNT)
        ld b,a
ec_text:
        ld (hl),' '
        inc hl
        djnz ec_text
        pop bc
        push bc
        call MapRow
        ld e,c
        ld d,0
        add hl,de
        ld b,16                 ; the cells' lines
ec_line:
        push bc
        push hl
        ld (hl),0
        ld a,(V_ECOUNT)
        dec a
        jr z,ec_one
        ld c,a
        ld b,0
        ld d,h
        ld e,l
        inc de
        ldir
ec_one:
        pop hl
        ld de,SCR_COLS
        add hl,de
        pop bc
        djnz ec_line
        call RestBank
        pop bc
        ret

; TermHere: B = the cursor's row, C = its column.
TermHere:
        ld a,(V_CURROW)
        ld b,a
        ld a,(V_CURCOL)
        ld c,a
        ret

TermScreenStart:
        ld a,1
        ld (V_TERMP),a
; TermEraseScreen: from the cursor to the end of the screen (0), from its
; start to the cursor (1) or all of it (2; the cursor stays).
TermEraseScreen:
        call TermHere
        ld a,(V_TERMP)
        or a
        jr z,tes_end
        dec a
        jr z,tes_start
        push bc
        call Cls
        pop bc
        jp TermGoto
tes_end:
        call EraseToEnd
tes_below:
        inc b
        ld a,b
        cp SCR_ROWS
        ret nc
        call EraseRow
        jr tes_below
tes_start:
        push bc
        call EraseToStart
        pop bc
tes_above:
        dec b
        ret z
        call EraseRow
        jr tes_above

; TermAttributes: ANSI "m": 0 normal, 7 reverse, 27 not reverse; the rest
; (bold, underline ...) show as normal text.
TermAttributes:
        ld hl,V_TERMP
        ld a,(V_TERMN)
        inc a
        ld b,a
ta_next:
        ld a,(hl)
        inc hl
        or a
        call z,TermNormal
        cp 27
        call z,TermNormal
        cp 7
        call z,TermReverse
        djnz ta_next
        ret

; ANSI "h" and "l": only ESC [ ? 25 h and l, the cursor on and off.
TermSetMode:
        ld c,0
        jr tm_mode
TermResetMode:
        ld c,1
tm_mode:
        ld a,(V_TERMQ)
        or a
        ret z
        ld a,(V_TERMP)
        cp 25
        ret nz
        ld a,c
        ld (V_CURHIDE),a
        ret

TermReverseLf:                  ; up a row; at the top the screen scrolls down
        ld a,(V_CURROW)
        cp 2
        jr nc,trl_up
        ld b,1
        jp InsertLine
trl_up:
        dec a
        ld (V_CURROW),a
        ret

TermInsertLines:
        call TermCount
til_next:
        push af
        ld a,(V_CURROW)
        ld b,a
        call InsertLine
        pop af
        dec a
        jr nz,til_next
        ret
TermDeleteLines:
        call TermCount
tdl_next:
        push af
        ld a,(V_CURROW)
        ld b,a
        call DeleteLine
        pop af
        dec a
        jr nz,tdl_next
        ret

; TermReset: the terminal as a program first finds it: no sequence under
; way, normal video, the cursor on.
TermReset:
        xor a
        ld (V_TERMST),a
        ld (V_REVERSE),a
        ld (V_CURHIDE),a
        ret
