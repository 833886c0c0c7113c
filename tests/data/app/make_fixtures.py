#!/usr/bin/env python3
"""Makes the metadata-file fixtures of the app core tests. Run from this folder."""
keys = ["DIRECTION", "TITLE", "ISBN", "WRITER", "PUBLISHER", "DATE", "GENRE", "COPYRIGHT", "LINK", "MAKER", "COMMENT"]
values = ["2", "어린 왕자", "978-89-0000-000-0", "작가", "출판사", "2008/08/25", "동화", "(c) 2008", "http://example.com/", "만든이", "comment \U0001F600"]
text = "[METAINFO]\r\n" + "".join(f"{k} = {v}\r\n" for k, v in zip(keys, values)) + "\r\n"
open("metainfo_saved.ini", "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
# The same content as a file of another tool: UTF-8 without a mark, LF line ends, comments.
ansi = "; made elsewhere\n[metainfo]\n" + "".join(f"{k}={v}\n" for k, v in zip(keys, values))
open("metainfo_utf8.ini", "wb").write(ansi.encode("utf-8"))
# CP949 (Korean ANSI code page) without a mark.
open("metainfo_cp949.ini", "wb").write("[METAINFO]\r\nTITLE = 어린 왕자\r\nWRITER=작가 ; note\r\n".encode("cp949"))
