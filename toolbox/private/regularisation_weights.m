function [diagonal, bending, joints] = regularisation_weights(metric)
  % [DIAGONAL, BENDING, JOINTS] = REGULARISATION_WEIGHTS(METRIC): the parts of
  % solve_elastic_newton's regularisation metric M, so that tau M is
  %   tau (DIAGONAL D + BENDING G_bend G_bend' + JOINTS J),
  % D the rotation rows (every row for 'all'), J the joints' relative
  % rotations, sum over links i of |w_{i+1} - w_i|^2 (w_b body b's rotation).
  %   'joints'     J + 1e-4 D: every hinge is held back alike, while a stretch
  %                of the chain that turns together (the swing of a long soft
  %                tail, the soft modes of a coil) is hardly held at all. D
  %                and G_bend G_bend' hold such a swing back as much as the
  %                turn of every body in it, and G_bend G_bend' does not hold
  %                back a hinge whose bend angles do not change to first
  %                order (its rotation axis near a plane of the body's axes,
  %                where the energy grows with the fourth power of the turn).
  %                J alone is positive definite on the tangent space of the
  %                hard constraints, since the clamp holds the last body; the
  %                1e-4 D holds back the swing of a long stretch as much as
  %                a hinge once it spans 10^4 bodies: without it, a start far
  %                from the target (the tip pulled across the chain) asks
  %                for a tau so large that the multipliers and the merit
  %                blow up (measured on the project's own family at N =
  %                10^3: 55 Newton steps with 1e-6, 8 with 1e-4).
  %   'bending'    G_bend G_bend' + 1e-2 D, the springs' own metric.
  %   'rotations', 'all'   D.
  switch (metric)
    case 'joints'
      diagonal = 1e-4;
      bending = 0;
      joints = 1;
    case 'bending'
      diagonal = 1e-2;
      bending = 1;
      joints = 0;
    otherwise
      diagonal = 1;
      bending = 0;
      joints = 0;
  end
end
