/* Sample catalogue of a small compounding pharmacy: 250 suppliers, 400
   products over the sample groups with their taxes and controlled lists,
   the pharmaceutical forms, and a few bar codes of the finished-goods
   layout. The rows are generated from a counter. */

INSERT INTO T_TRIBUTACAO (CD_TRIBUTACAO, DS_TRIBUTACAO, PC_TRIBUTACAO) VALUES (1, 'ICMS 18%', 18);
INSERT INTO T_TRIBUTACAO (CD_TRIBUTACAO, DS_TRIBUTACAO, PC_TRIBUTACAO) VALUES (2, 'ICMS 12%', 12);
INSERT INTO T_TRIBUTACAO (CD_TRIBUTACAO, DS_TRIBUTACAO, PC_TRIBUTACAO) VALUES (3, 'ICMS 7%', 7);
INSERT INTO T_TRIBUTACAO (CD_TRIBUTACAO, DS_TRIBUTACAO, PC_TRIBUTACAO) VALUES (4, 'ISENTO', NULL);

INSERT INTO T_PRODUTO_PSICOTROPICO (CD_PSICOTROPICO, TP_PSICOTROPICO, DS_PSICOTROPICO) VALUES (1, 'AM', 'ANOREXÍGENOS');
INSERT INTO T_PRODUTO_PSICOTROPICO (CD_PSICOTROPICO, TP_PSICOTROPICO, DS_PSICOTROPICO) VALUES (2, 'B1', 'PSICOTRÓPICOS');
INSERT INTO T_PRODUTO_PSICOTROPICO (CD_PSICOTROPICO, TP_PSICOTROPICO, DS_PSICOTROPICO) VALUES (3, 'C1', 'OUTRAS SUBSTÂNCIAS SUJEITAS A CONTROLE');
INSERT INTO T_PRODUTO_PSICOTROPICO (CD_PSICOTROPICO, TP_PSICOTROPICO, DS_PSICOTROPICO) VALUES (4, 'A1', 'ENTORPECENTES');

SET TERM ^ ;

/* Suppliers 1 to 250: documents with and without punctuation, postal codes
   of São Paulo that begin with 0, a few observations longer than the
   complement. */
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= 250) DO
  BEGIN
    INSERT INTO T_FORNECEDOR (CD_FORNECEDOR, RS_FORNECEDOR, NM_FORNECEDOR, NR_CNPJ, NR_CPF, NR_INSC_ESTADUAL,
                              DS_ENDERECO, NR_FORNECEDOR, DS_OBSERVACAO, NR_CEP, NR_TELEFONE, NR_TELEFONE_CONTATO,
                              NM_CONTATO, DS_HOMEPAGE, DS_EMAIL, NM_BAIRRO, NM_CIDADE, NM_UF)
    VALUES (
      :i,
      DECODE(MOD(:i, 6), 0, 'DISTRIBUIDORA', 1, 'FARMOQUÍMICA', 2, 'LABORATÓRIO', 3, 'EMBALAGENS',
             4, 'IMPORTADORA', 'COMÉRCIO DE INSUMOS') || ' ' ||
        DECODE(MOD(:i / 6, 5), 0, 'ALVORADA', 1, 'BOA VISTA', 2, 'SÃO JOSÉ', 3, 'PRIMAVERA', 'ESTRELA') ||
        ' ' || :i || ' LTDA',
      'FORNECEDOR ' || :i,
      CASE WHEN MOD(:i, 10) = 0 THEN NULL
           WHEN MOD(:i, 3) = 0 THEN '12.' || (100 + MOD(:i, 900)) || '.678/0001-' || (10 + MOD(:i, 90))
           ELSE '12' || (100 + MOD(:i, 900)) || '6780001' || (10 + MOD(:i, 90)) END,
      CASE WHEN MOD(:i, 10) = 0 THEN '123.456.' || (100 + MOD(:i, 900)) || '-09' ELSE NULL END,
      CASE WHEN MOD(:i, 4) = 0 THEN 'ISENTO' ELSE '0' || (6200000 + :i * 13) END,
      'AV. ' || DECODE(MOD(:i, 4), 0, 'DAS NAÇÕES', 1, 'BRASIL', 2, 'PAULISTA', 'AFONSO PENA') || ', ' || (10 + :i),
      '' || (10 + :i),
      CASE WHEN MOD(:i, 20) = 0 THEN 'ENTREGA SÓ PELA MANHÃ; ' || RPAD('', 280, 'OBSERVAÇÃO LONGA ')
           WHEN MOD(:i, 5) = 0 THEN 'PEDIDO MÍNIMO R$ 200,00'
           ELSE NULL END,
      CASE WHEN MOD(:i, 3) = 0 THEN '0' || (1310100 + :i) ELSE '' || (30130000 + :i) END,
      '(' || DECODE(MOD(:i, 3), 0, '11', '31') || ') 3' || (100 + MOD(:i, 800)) || '-' || (1000 + :i),
      CASE WHEN MOD(:i, 2) = 0 THEN '(31) 9' || (8000 + :i) || '-0000' ELSE NULL END,
      DECODE(MOD(:i, 5), 0, 'MÁRCIA', 1, 'JOSÉ', 2, 'ANTÔNIO', 3, 'CONCEIÇÃO', 'RENATA'),
      'www.fornecedor' || :i || '.com.br',
      'vendas@fornecedor' || :i || '.com.br',
      CASE WHEN MOD(:i, 9) = 0 THEN NULL
           ELSE DECODE(MOD(:i, 6), 0, 'CENTRO', 1, 'INDUSTRIAL', 2, 'JARDIM AMÉRICA', 3, 'VILA MARIANA',
                       4, 'SANTA EFIGÊNIA', 'DISTRITO INDUSTRIAL') END,
      CASE WHEN MOD(:i, 3) = 0 THEN 'SÃO PAULO'
           ELSE DECODE(MOD(:i, 4), 0, 'BELO HORIZONTE', 1, 'CONTAGEM', 2, 'UBERLÂNDIA', 'JUIZ DE FORA') END,
      CASE WHEN MOD(:i, 50) = 0 THEN NULL
           WHEN MOD(:i, 49) = 0 THEN 'sp'
           WHEN MOD(:i, 3) = 0 THEN 'SP'
           ELSE 'MG' END);
    i = i + 1;
  END
END^

/* Products 1 to 400 over the sample groups: raw materials in grams and
   millilitres, capsules and packaging by unit or box, controlled ones in
   group 12, a dilution factor on every 25th. */
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
  DECLARE g INTEGER;
BEGIN
  WHILE (i <= 400) DO
  BEGIN
    g = DECODE(MOD(i, 12), 0, 1, 1, 1, 2, 1, 3, 2, 4, 3, 5, 4, 6, 5, 7, 6, 8, 8, 9, 10, 10, 12, 15);
    IF (MOD(i, 40) = 0) THEN g = 120;
    INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, VL_CUSTO, PC_LUCRO, QT_MINIMA, QT_MAXIMA,
                           FT_DILUICAO, DS_PROCEDIMENTO, CD_DCB, DT_ULT_ALT_PRECO, CD_PSICOTROPICO, NR_NCM,
                           NR_DENSIDADE, CD_TRIBUTACAO, TP_TRIBUTACAO, CD_BARRA)
    VALUES (
      :i,
      :g,
      DECODE(MOD(:i, 10), 0, 'ÁCIDO ASCÓRBICO', 1, 'ÓLEO DE AMÊNDOAS', 2, 'CÁPSULA GELATINOSA Nº 0',
             3, 'FRASCO ÂMBAR 100 ML', 4, 'CREME NÃO IÔNICO', 5, 'EXTRATO DE CAMOMILA', 6, 'VITAMINA E',
             7, 'PÓ DE ARNICA', 8, 'GLICERINA BIDESTILADA', 'FLUOXETINA') || ' ' || :i,
      DECODE(MOD(:i, 8), 0, 'GRAMA', 1, 'Mililitro', 2, 'UNIDADE', 3, 'KILO', 4, 'MILIGRAMA', 5, 'CAIXA',
             6, 'LITRO', 'MICROGRAMA'),
      CASE WHEN MOD(:i, 30) = 0 THEN 0 ELSE 0.35 + MOD(:i * 37, 9000) / 100.0 END,
      CASE WHEN MOD(:i, 17) = 0 THEN 0 ELSE 40 + MOD(:i, 7) * 10 END,
      MOD(:i, 50),
      100 + MOD(:i, 500),
      CASE WHEN MOD(:i, 25) = 0 THEN DECODE(MOD(:i / 25, 3), 0, 2.5, 1, 10, 1.25) ELSE NULL END,
      CASE WHEN MOD(:i, 6) = 0 THEN 'CONSERVAR EM LOCAL FRESCO E AO ABRIGO DA LUZ.' ELSE NULL END,
      CASE WHEN MOD(:i, 4) = 0 THEN '0' || (1000 + :i) ELSE NULL END,
      DATEADD(-(:i * 3) DAY TO TIMESTAMP '2024-06-30 09:30:00'),
      CASE WHEN :g = 12 THEN MOD(:i, 4) + 1 ELSE NULL END,
      '3004' || (1000 + MOD(:i, 9000)),
      CASE WHEN MOD(:i, 8) IN (1, 6) THEN 0.95 + MOD(:i, 10) / 100.0 ELSE NULL END,
      MOD(:i, 5),
      DECODE(MOD(:i, 3), 0, 'TRIBUTADO', 1, 'SUBSTITUIÇÃO TRIBUTÁRIA', 'ISENTO'),
      CASE WHEN :g = 15 THEN '789' || (1000000000 + :i) ELSE NULL END);
    i = i + 1;
  END
END^

/* Finished goods of the other layout with their bar codes. */
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= 60) DO
  BEGIN
    INSERT INTO cadprodu (cod_reduzido, cod_grupo, nom_produto)
    VALUES (:i, DECODE(MOD(:i, 5), 0, 1, 1, 2, 2, 6, 3, 14, 4), 'PRODUTO ACABADO ' || :i);
    INSERT INTO cadcdbar (cod_reduzido, cod_barra) VALUES (:i, '789' || (2000000000 + :i));
    i = i + 1;
  END
END^

SET TERM ; ^

INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('C', 1, 'CÁPSULA', 180, 15, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('CR', 2, 'CREME', 90, 18, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('G', 3, 'GEL', 90, 18, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('HG', 4, 'HOMEOPATIA EM GLÓBULOS', 365, 12, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('HU', 5, 'HOMEOPATIA LÍQUIDA', 365, 12, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('L', 6, 'LOÇÃO', 90, 18, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('LU', 7, 'LOÇÃO CAPILAR', 90, 18, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('UN', 8, 'UNITÁRIO', 0, 0, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('CX', 9, 'CAIXA', 0, 0, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('R', 10, 'SOLUÇÃO ORAL', 60, 15, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('A', 11, 'AMPOLA', 30, 20, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('O', 12, 'ÓVULO', 60, 22, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('SA', 13, 'SACHÊ', 90, 15, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('T', 14, 'TABLETE', 180, 15, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('HP', 15, 'HOMEOPATIA EM PÓ', 365, 12, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('PU', 16, 'PÓ', 180, 15, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('XP', 17, 'XAROPE', 60, 15, 'S');
INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('E', 18, 'ENVELOPE', 90, 10, 'N');
