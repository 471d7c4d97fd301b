/* What kind of database this is and which structure version it has. */
INSERT INTO R_VERSION (DBCODE, VERSION, COUNTER) VALUES ('vesk', '1.1.20', 0);
