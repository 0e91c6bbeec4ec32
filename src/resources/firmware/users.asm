; ==========================================================================
; User areas on a PC-format disc. CP/M keeps files of user areas 0-15
; apart on one disc; here user area 0 is the folder itself (the main
; folder, or the folder a program runs in) and user area n is its
; subfolder USERn (USER1 ... USER15), made when a file is first written
; there. A PC sees ordinary folders, so files with the same name in two
; user areas never clash.
; ==========================================================================

; UserFolder: V_DCLUS = the folder of user area A (0-15) in the folder
; V_DCLUS: the folder itself for 0, its subfolder USERn for the others, or
; 0xFFFF when that is not there yet. V_DBASE = the folder it is in. Keeps
; V_NAME and HL.
UserFolder:
        push hl
        ld hl,(V_DCLUS)
        ld (V_DBASE),hl
        or a
        jr z,uf_end             ; user area 0
        call NameAside
        call UserName
        ld a,2                  ; a folder of that name
        ld (V_WANT),a
        ld hl,0
        call DirSearch
        ld de,0xFFFF
        jr c,uf_none
        call EntryCluster
        jr z,uf_none            ; (a damaged entry: not the main folder)
        ex de,hl
uf_none:
        ld (V_DCLUS),de
        call NameBack
uf_end:
        pop hl
        ret

; NameAside, NameBack: V_NAME kept in V_NAMEKEEP and back. Keep AF.
NameAside:
        ld hl,V_NAME
        ld de,V_NAMEKEEP
        jr na_copy
NameBack:
        ld hl,V_NAMEKEEP
        ld de,V_NAME
na_copy:
        ld bc,11
        ldir
        ret

; UserName: V_NAME = the folder name of user area A (1-15): "USERn".
UserName:
        ld hl,UserNameText
        ld de,V_NAME
        ld bc,4
        ldir
        ld b,7
un_blank:
        ex de,hl
        ld (hl),' '
        ex de,hl
        inc de
        djnz un_blank
        ld hl,V_NAME+4
        cp 10
        jr c,un_digit
        ld (hl),'1'
        inc hl
        sub 10
un_digit:
        add a,'0'
        ld (hl),a
        ret
UserNameText:
        defm "USER???????"          ; (as a pattern: every such name)

; UserOfName: A = the user area (1-15) whose folder the 11 characters at
; HL name; carry when they name none.
UserOfName:
        ld de,UserNameText
        ld b,4
uon_user:
        ld a,(de)
        cp (hl)
        scf
        ret nz
        inc de
        inc hl
        djnz uon_user
        ld a,(hl)               ; 1-9, or 1 and 0-5
        sub '1'
        cp 9
        ccf
        ret c
        inc a
        ld c,a
        inc hl
        ld b,6                  ; blanks after it
        cp 1
        jr nz,uon_blanks
        ld a,(hl)
        cp ' '
        jr z,uon_blanks
        sub '0'
        cp 6
        ccf
        ret c
        add a,10
        ld c,a
        inc hl
        dec b
uon_blanks:
        ld a,(hl)
        cp ' '
        scf
        ret nz
        inc hl
        djnz uon_blanks
        ld a,c
        or a
        ret

; NextUserArea: the next folder USERn of the folder V_DBASE from its
; entry V_SRCHUIDX on: V_SRCHUSR = n, V_DCLUS = the folder, the search
; from its first entry. Carry when there is none.
NextUserArea:
        ld hl,(V_DBASE)
        ld (V_DCLUS),hl
        ld hl,UserNameText
        ld de,V_NAME
        ld bc,11
        ldir
        ld a,2
        ld (V_WANT),a
        ld hl,(V_SRCHUIDX)
        call DirSearch
        ret c
        ld de,(V_DIDX)
        inc de
        ld (V_SRCHUIDX),de
        push hl
        call UserOfName
        pop hl
        jr c,NextUserArea
        ld (V_SRCHUSR),a
        call EntryCluster
        jr z,NextUserArea
        ld (V_DCLUS),hl
        ld hl,0
        ld (V_SRCHIDX),hl
        ld (V_SRCHENT),hl
        ret

; MakeUserFolder: the folder of user area A (1-15) made in the folder
; V_DBASE, with its "." and ".." entries: V_DCLUS = it. Carry when it
; cannot be: a file has its name, or the disc or the folder has no room
; (said on the console). Keeps V_NAME.
MakeUserFolder:
        push af
        call NameAside
        ld hl,(V_DBASE)
        ld (V_DCLUS),hl
        pop af
        call UserName
        call DirFindName        ; (a file of that name: it cannot be made)
        ld hl,S_UserFile
        jr nc,muf_fail
        call FatAlloc
        jr c,muf_full
        push hl
        call ZeroCluster
        call ClusterLba         ; its first sector: "." and ".."
        call DirSector
        pop de
        push de
        push hl
        ld c,1
        call muf_dot
        pop hl
        ld bc,32
        add hl,bc
        ld de,(V_DBASE)
        ld c,2
        call muf_dot
        call DirNewEntry        ; its entry in the folder it is in
        pop de
        jr c,muf_nofolder
        ld (V_DCLUS),de
        call muf_folder
        call NameBack
        or a
        ret
muf_nofolder:
        ex de,hl                ; the cluster is free again
        ld de,0
        call FatSet
        ld hl,S_FolderFull
        jr muf_fail
muf_full:
        ld hl,S_DiscFull
muf_fail:
        call PrintDiscMsg
        call NameBack
        scf
        ret
muf_dot:                        ; an entry of C dots at HL: a folder at cluster DE
        push hl
        ld b,11
muf_blank:
        ld (hl),' '
        inc hl
        djnz muf_blank
        pop hl
        push hl
muf_dots:
        ld (hl),'.'
        inc hl
        dec c
        jr nz,muf_dots
        pop hl
        push de
        call EntryStamp
        pop de
muf_folder:                     ; the entry at HL a folder at cluster DE
        push hl
        ld bc,11
        add hl,bc
        ld (hl),0x10
        ld bc,26-11
        add hl,bc
        ld (hl),e
        inc hl
        ld (hl),d
        pop hl
        ld a,1
        ld (FS_DIRDIRTY),a
        ret
