package {{PACKAGE}};

import java.util.List;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.tags.EntityTypeTags;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import @SnowballImport;
«¦import net.minecraft.world.item.Items;»
import net.minecraft.world.entity.projectile.Projectile;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.AABB;
import net.minecraft.world.phys.EntityHitResult;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.ProjectileImpactEvent;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String MARK = "{{MODID}}_{{NAME}}";

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            Snowball projectile = @snowball(serverLevel, player);
            projectile.shootFromRotation(player, player.getXRot(), player.getYRot(), 0.0F, 1.5F, 1.0F);
            projectile.getPersistentData().putBoolean(MARK, true);
            serverLevel.addFreshEntity(projectile);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onImpact(ProjectileImpactEvent event) {
        Projectile projectile = event.getProjectile();
        if (!@getBoolean(projectile.getPersistentData(), MARK)) {
            return;
        }
        if (!(projectile.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        float amount = (float) {{HEALAMOUNT}};
        List<LivingEntity> targets;
        if ({{AREAEFFECT}}) {
            Vec3 at = event.getRayTraceResult().getLocation();
            targets = serverLevel.getEntitiesOfClass(LivingEntity.class, new AABB(at, at).inflate(3.0), e -> e.position().distanceTo(at) <= 3.0);
        } else if (event.getRayTraceResult() instanceof EntityHitResult entityHit && entityHit.getEntity() instanceof LivingEntity hit) {
            targets = List.of(hit);
        } else {
            targets = List.of();
        }
        for (LivingEntity target : targets) {
            // Healing magic burns the undead, as the game's own healing potions do.
            if (target.getType().is(EntityTypeTags.UNDEAD)) {
                @hurt(target, serverLevel, serverLevel.damageSources().magic(), amount);
            } else {
                target.heal(amount);
            }
        }
        projectile.discard();
    }
}
