function schema = chain_fields()
  % SCHEMA = CHAIN_FIELDS(): the fields of a chain struct, their sizes and
  % meanings, in the order in which quenmir takes them after its three counts
  % (chain_module_arguments).  Every field is one entry of:
  %
  %   names     the field names
  %   rows      its number of rows
  %   perBody, extra
  %             its number of columns, perBody * N + extra for N bodies
  %   sizes     the size as text ('3 x N', '1 x N-1', '3 x 1')
  %   meanings  what it holds, one sentence (the README's field table and
  %             chain_build's help say the same)
  %   moving    the names of the per-body arrays a step moves, in the order
  %             of quenmir_step's inputs 1 .. 8; movingIndex, where they
  %             stand in names
  %
  % chain_check tests these sizes; the toolbox suite tests that the README's
  % table says what this function says.  The table is a constant, built on
  % the first call only: every toolbox function reads it, and building it
  % costs far more than the size checks it serves.
  persistent known;
  if (~isempty(known))
    schema = known;
    return;
  end
  table = {
    'bodyCount',       1, 0,  1, 'N, the number of bodies, counted b = 0 .. N-1 (column b+1)'
    'contactStrength', 1, 0,  1, 'k, the amplitude of the contact energy; its unit is the energy unit'
    'contactWidth',    1, 0,  1, 's, the width of the contact energy (length unit)'
    'axisA',           3, 1,  0, 'the first frame axis of every body (a unit vector)'
    'axisB',           3, 1,  0, 'the second frame axis of every body'
    'axisC',           3, 1,  0, 'the third frame axis of every body'
    'distalOffset',    3, 1,  0, 'from the origin to the joint with the next body (not read for body N-1)'
    'proximalOffset',  3, 1,  0, 'from the origin to the joint with the previous body (not read for body 0)'
    'contactSiteA',    3, 1,  0, 'a point fixed on every body; the contact energy pairs it with contactSiteB of the body three places on'
    'contactSiteB',    3, 1,  0, 'a second point fixed on every body; that of body 0 is the anchored point (the free tip)'
    'bodyPose',        7, 1,  0, 'rows 1..3 the origin, rows 4..7 the orientation as a unit quaternion w, x, y, z (kept by apply_chain_step, never read by quenmir)'
    'restAngleA',      1, 1, -1, 'rest bend angle of link i between the axisA of bodies i and i+1 (radians)'
    'restAngleB',      1, 1, -1, 'the same between the axisB of bodies i and i+1'
    'restAngleC',      1, 1, -1, 'the same between the axisC of bodies i and i+1'
    'anchorTarget',    3, 0,  1, 'where the anchored point must be'
    'clampDirections', 3, 0,  2, 'g0, g1: the last body''s axisA must be perpendicular to both, its axisC to g0, its origin at the world origin'
  };
  schema.names = table(:, 1).';
  schema.rows = [table{:, 2}];
  schema.perBody = [table{:, 3}];
  schema.extra = [table{:, 4}];
  schema.meanings = table(:, 5).';
  columns = {'N-1', 'N'};
  schema.sizes = schema.names;
  for k = 1:numel(schema.names)
    if (schema.perBody(k) == 0)
      count = sprintf('%d', schema.extra(k));
    else
      count = columns{schema.extra(k) + 2};
    end
    schema.sizes{k} = sprintf('%d x %s', schema.rows(k), count);
  end
  schema.movingIndex = find(schema.perBody == 1 & schema.extra == 0);
  schema.moving = schema.names(schema.movingIndex);
  known = schema;
end
